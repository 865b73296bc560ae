// The state machine of shprose: keeps the text of shell comments (from a hash to the
// end of the line) and of strings between apostrophes or quotes, and blanks everything
// else, one output byte for each input byte. Line feeds and carriage returns in code
// stay, except right after a dollar sign. It works on blocks so that the frame can feed
// it whatever a read returned; the state carries over between blocks. It never reads or
// writes anything but the buffers it is given.
#ifndef FILTERS_SH_MACHINE_H_
#define FILTERS_SH_MACHINE_H_

#include <cstddef>

namespace filters {

enum class ShState {
  CODE,           // outside comments and strings; the state at start
  BACKSLASH,      // a backslash has just been read in code (and written as a blank)
  COMMENT,        // inside a comment
  QUOTED,         // inside a string opened by closingQuote
  QUOTED_ESCAPE,  // inside a string, right after a backslash
  DOLLAR,         // a dollar sign has just been read in code (and written as a blank)
};

struct ShMachine {
  ShState state = ShState::CODE;
  unsigned char closingQuote = 0;  // the apostrophe or quote that opened the string
};

// Runs `machine` over the `size` bytes at `in` and writes what they give to `out`,
// which must have room for `size` bytes. Returns the number written, always `size`.
// Every byte is an ordinary character here, byte 26 included: the caller stops at the
// end marker.
std::size_t filterShBlock(ShMachine& machine, const unsigned char* in, std::size_t size,
                          unsigned char* out);

}  // namespace filters

#endif  // FILTERS_SH_MACHINE_H_
