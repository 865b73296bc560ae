// The state machine of cprose: keeps the text of C comments and string literals and
// blanks everything else (code, the delimiters, character literals whole), one output
// byte for each input byte. Line feeds and carriage returns in code stay, except right
// after a slash in code and inside a character literal. It works on blocks so that the
// frame can feed it whatever a read returned; the state carries over between blocks.
// It never reads or writes anything but the buffers it is given.
#ifndef FILTERS_C_MACHINE_H_
#define FILTERS_C_MACHINE_H_

#include <cstddef>

namespace filters {

enum class CState {
  CODE,           // outside comments and literals; the state at start
  SLASH,          // a slash has just been read in code (and written as a blank)
  BLOCK_COMMENT,  // inside a block comment
  BLOCK_STAR,     // inside a block comment, a star has been read and is held back
  LINE_COMMENT,   // inside a line comment
  STRING,         // inside a string literal
  STRING_ESCAPE,  // inside a string literal, right after a backslash
  CHAR_LITERAL,   // inside a character literal
  CHAR_ESCAPE,    // inside a character literal, right after a backslash
};

struct CMachine {
  CState state = CState::CODE;
};

// Runs `machine` over the `size` bytes at `in` and writes what they give to `out`.
// Returns the number of bytes written: `size`, plus one when the block begins by
// writing a star held back at the end of the previous block, less one when it ends
// holding one back (a held star is written only once the byte after it is known, and
// never when the input ends right after it). `out` must have room for `size` + 1
// bytes. Every byte is an ordinary character here, byte 26 included: the caller stops
// at the end marker.
std::size_t filterCBlock(CMachine& machine, const unsigned char* in, std::size_t size,
                         unsigned char* out);

}  // namespace filters

#endif  // FILTERS_C_MACHINE_H_
