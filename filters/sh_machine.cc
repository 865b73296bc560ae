#include "filters/sh_machine.h"

#include "filters/run_scan.h"

namespace filters {

namespace {

constexpr StopSet kCodeStops = {{'\\', '#', '\'', '"', '$'}, 5};
constexpr StopSet kCommentStops = {{'\n'}, 1};

}  // namespace

std::size_t filterShBlock(ShMachine& machine, const unsigned char* in, std::size_t size,
                          unsigned char* out) {
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  unsigned char* o = out;
  ShState state = machine.state;
  unsigned char closingQuote = machine.closingQuote;
  StopSet quotedStops = {{closingQuote, '\\'}, 2};
  // Each case passes over the run of bytes that leave the state as it is, then takes
  // the one byte that ends the run.
  while (p < end) {
    switch (state) {
      case ShState::CODE:  // outside comments and strings
        p = passRun<RunOutput::BLANK_KEEP_BREAKS>(p, end, o, kCodeStops);
        if (p == end) break;
        *o++ = ' ';
        switch (*p) {
          case '\\':
            state = ShState::BACKSLASH;
            break;
          case '#':
            state = ShState::COMMENT;
            break;
          case '$':
            state = ShState::DOLLAR;
            break;
          default:  // an apostrophe or a quote: only the same one closes the string
            closingQuote = *p;
            quotedStops.bytes[0] = closingQuote;
            state = ShState::QUOTED;
            break;
        }
        ++p;
        break;
      case ShState::BACKSLASH:  // right after a backslash in code
        // An escaped line break stays a line break; anything else escaped is a blank.
        *o++ = (*p == '\n' || *p == '\r') ? *p : ' ';
        ++p;
        state = ShState::CODE;
        break;
      case ShState::COMMENT:  // inside a comment; its LF is text too
        p = passRun<RunOutput::COPY>(p, end, o, kCommentStops);
        if (p == end) break;
        *o++ = *p++;
        state = ShState::CODE;
        break;
      case ShState::QUOTED:  // inside a string opened by closingQuote
        p = passRun<RunOutput::COPY>(p, end, o, quotedStops);
        if (p == end) break;
        if (*p == closingQuote) {
          *o++ = ' ';
          state = ShState::CODE;
        } else {
          *o++ = '\\';
          state = ShState::QUOTED_ESCAPE;
        }
        ++p;
        break;
      case ShState::QUOTED_ESCAPE:  // right after a backslash in a string
        *o++ = *p++;
        state = ShState::QUOTED;
        break;
      case ShState::DOLLAR:  // right after a dollar sign in code
        // The next byte is a blank whatever it is, a line break included.
        *o++ = ' ';
        ++p;
        state = ShState::CODE;
        break;
    }
  }
  machine.state = state;
  machine.closingQuote = closingQuote;
  return static_cast<std::size_t>(o - out);
}

}  // namespace filters
