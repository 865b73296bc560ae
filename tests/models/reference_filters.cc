/*
 * Runs each filter as a loop that reads one character, lets the step function append to the output
 * and return the next state, and stops at the first -1. What the machine knows of earlier
 * characters is its state and, for the shell, the quote that opened the current string. Nothing is
 * written after the loop, so a star still held back when the input ends is dropped.
 */
#include "tests/models/reference_filters.h"

namespace {

constexpr int kEnd = -1;
constexpr int kLineFeed = 10, kCarriageReturn = 13, kQuote = 34, kHash = 35,
              kDollarSign = 36, kApostrophe = 39, kStar = 42, kSlashSign = 47,
              kBackslashSign = 92, kBlank = 32;

// Hands out the characters of a text, 0 to 255, then -1 for its end or byte 26.
class CharReader {
 public:
  explicit CharReader(std::string_view text) : text_(text) {}
  int readChar() {
    if (next_ == text_.size()) return kEnd;
    // Through unsigned char, byte 0xff is 255 and can't be taken for kEnd.
    int c = static_cast<unsigned char>(text_[next_++]);
    return c == 26 ? kEnd : c;
  }

 private:
  std::string_view text_;
  std::size_t next_ = 0;
};

void put(std::string& out, int c) { out.push_back(static_cast<char>(c)); }

namespace c_table {

enum State {
  CODE, SLASH, BLOCK_COMMENT, BLOCK_STAR, LINE_COMMENT, STRING, STRING_ESCAPE,
  CHAR_LITERAL, CHAR_ESCAPE
};

// One row of the C table per branch, tried from the top.
State step(State state, int c, std::string& out) {
  // The comma operator runs the puts from left to right and then yields the new state.
  switch (state) {
    case CODE:
      if (c == kSlashSign) return put(out, kBlank), SLASH;
      if (c == kApostrophe) return put(out, kBlank), CHAR_LITERAL;
      if (c == kQuote) return put(out, kBlank), STRING;
      if (c == kLineFeed || c == kCarriageReturn) return put(out, c), CODE;
      return put(out, kBlank), CODE;
    case SLASH:
      if (c == kStar) return put(out, kBlank), BLOCK_COMMENT;
      if (c == kSlashSign) return put(out, kBlank), LINE_COMMENT;
      // Whatever else follows a slash is blanked, even a quote, which then opens no string.
      return put(out, kBlank), CODE;
    case BLOCK_COMMENT:
      if (c == kStar) return BLOCK_STAR;
      return put(out, c), BLOCK_COMMENT;
    case BLOCK_STAR:
      if (c == kSlashSign) return put(out, kBlank), put(out, kBlank), CODE;
      if (c == kStar) return put(out, kStar), BLOCK_STAR;
      return put(out, kStar), put(out, c), BLOCK_COMMENT;
    case LINE_COMMENT:
      if (c == kLineFeed) return put(out, kLineFeed), CODE;
      return put(out, c), LINE_COMMENT;
    case STRING:
      if (c == kQuote) return put(out, kBlank), CODE;
      // The extra state keeps an escaped quote from closing the string.
      if (c == kBackslashSign) return put(out, kBackslashSign), STRING_ESCAPE;
      return put(out, c), STRING;
    case STRING_ESCAPE:
      return put(out, c), STRING;
    case CHAR_LITERAL:
      if (c == kApostrophe) return put(out, kBlank), CODE;
      if (c == kBackslashSign) return put(out, kBlank), CHAR_ESCAPE;
      return put(out, kBlank), CHAR_LITERAL;
    case CHAR_ESCAPE:
      return put(out, kBlank), CHAR_LITERAL;
  }
  return state;
}

}  // namespace c_table

namespace sh_table {

enum State { CODE, BACKSLASH, COMMENT, QUOTED, QUOTED_ESCAPE, DOLLAR };

// One row of the shell table per branch, tried from the top.
State step(State state, int& closingQuote, int c, std::string& out) {
  switch (state) {
    case CODE:
      // The next character loses its meaning, so an escaped # starts no comment.
      if (c == kBackslashSign) return put(out, kBlank), BACKSLASH;
      if (c == kHash) return put(out, kBlank), COMMENT;
      // The opening quote is remembered, so the other kind inside is plain text.
      if (c == kApostrophe || c == kQuote) return closingQuote = c, put(out, kBlank), QUOTED;
      // The character after the dollar sign is blanked whatever it is, so $# starts no comment.
      if (c == kDollarSign) return put(out, kBlank), DOLLAR;
      if (c == kLineFeed || c == kCarriageReturn) return put(out, c), CODE;
      return put(out, kBlank), CODE;
    case BACKSLASH:
      if (c == kLineFeed || c == kCarriageReturn) return put(out, c), CODE;
      return put(out, kBlank), CODE;
    case COMMENT:
      if (c == kLineFeed) return put(out, kLineFeed), CODE;
      return put(out, c), COMMENT;
    case QUOTED:
      if (c == closingQuote) return put(out, kBlank), CODE;
      if (c == kBackslashSign) return put(out, kBackslashSign), QUOTED_ESCAPE;
      return put(out, c), QUOTED;
    case QUOTED_ESCAPE:
      return put(out, c), QUOTED;
    case DOLLAR:
      return put(out, kBlank), CODE;
  }
  return state;
}

}  // namespace sh_table

}  // namespace

std::string referenceCprose(std::string_view input) {
  CharReader reader(input);
  std::string out;
  c_table::State state = c_table::CODE;
  for (int c = reader.readChar(); c != kEnd; c = reader.readChar()) state = c_table::step(state, c, out);
  return out;
}

std::string referenceShprose(std::string_view input) {
  CharReader reader(input);
  std::string out;
  sh_table::State state = sh_table::CODE;
  // Set on the way into QUOTED, before anything is compared with it.
  int closingQuote = 0;
  for (int c = reader.readChar(); c != kEnd; c = reader.readChar()) {
    state = sh_table::step(state, closingQuote, c, out);
  }
  return out;
}
