#include "filters/c_machine.h"

#include "filters/run_scan.h"

namespace filters {

namespace {

constexpr StopSet kCodeStops = {{'/', '\'', '"'}, 3};
constexpr StopSet kBlockCommentStops = {{'*'}, 1};
constexpr StopSet kLineCommentStops = {{'\n'}, 1};
constexpr StopSet kStringStops = {{'"', '\\'}, 2};
constexpr StopSet kCharLiteralStops = {{'\'', '\\'}, 2};

}  // namespace

std::size_t filterCBlock(CMachine& machine, const unsigned char* in, std::size_t size,
                         unsigned char* out) {
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  unsigned char* o = out;
  CState state = machine.state;
  // Each case passes over the run of bytes that leave the state as it is, then takes
  // the one byte that ends the run.
  while (p < end) {
    switch (state) {
      case CState::CODE:  // outside comments and literals
        p = passRun<RunOutput::BLANK_KEEP_BREAKS>(p, end, o, kCodeStops);
        if (p == end) break;
        *o++ = ' ';
        state = *p == '/'   ? CState::SLASH
                : *p == '"' ? CState::STRING
                            : CState::CHAR_LITERAL;
        ++p;
        break;
      case CState::SLASH:  // a slash has just been read in code
        // Whatever follows is a blank, a line break included.
        *o++ = ' ';
        state = *p == '*'   ? CState::BLOCK_COMMENT
                : *p == '/' ? CState::LINE_COMMENT
                            : CState::CODE;
        ++p;
        break;
      case CState::BLOCK_COMMENT:  // inside a block comment
        p = passRun<RunOutput::COPY>(p, end, o, kBlockCommentStops);
        if (p == end) break;
        // The star waits: it is text unless a slash follows.
        state = CState::BLOCK_STAR;
        ++p;
        break;
      case CState::BLOCK_STAR:  // a star is held back inside a block comment
        if (*p == '/') {
          *o++ = ' ';
          *o++ = ' ';
          state = CState::CODE;
        } else if (*p == '*') {
          *o++ = '*';  // the star held so far; the new one is held now
        } else {
          *o++ = '*';
          *o++ = *p;
          state = CState::BLOCK_COMMENT;
        }
        ++p;
        break;
      case CState::LINE_COMMENT:  // inside a line comment; its LF is text too
        p = passRun<RunOutput::COPY>(p, end, o, kLineCommentStops);
        if (p == end) break;
        *o++ = *p++;
        state = CState::CODE;
        break;
      case CState::STRING:  // inside a string literal
        p = passRun<RunOutput::COPY>(p, end, o, kStringStops);
        if (p == end) break;
        if (*p == '"') {
          *o++ = ' ';
          state = CState::CODE;
        } else {
          *o++ = '\\';
          state = CState::STRING_ESCAPE;
        }
        ++p;
        break;
      case CState::STRING_ESCAPE:  // right after a backslash in a string literal
        *o++ = *p++;
        state = CState::STRING;
        break;
      case CState::CHAR_LITERAL:  // inside a character literal, all of it blanks
        p = passRun<RunOutput::BLANK>(p, end, o, kCharLiteralStops);
        if (p == end) break;
        *o++ = ' ';
        state = *p == '\'' ? CState::CODE : CState::CHAR_ESCAPE;
        ++p;
        break;
      case CState::CHAR_ESCAPE:  // right after a backslash in a character literal
        *o++ = ' ';
        ++p;
        state = CState::CHAR_LITERAL;
        break;
    }
  }
  machine.state = state;
  return static_cast<std::size_t>(o - out);
}

}  // namespace filters
