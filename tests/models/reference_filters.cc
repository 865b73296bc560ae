#include "tests/models/reference_filters.h"

namespace {

constexpr int kEnd = -1;
constexpr int LF = 10, CR = 13, QUOTE = 34, HASH = 35, DOLLAR_SIGN = 36, APOSTROPHE = 39,
              STAR = 42, SLASH_SIGN = 47, BACKSLASH_SIGN = 92, BLANK = 32;

// Hands out the characters of a text, 0 to 255, then -1 for its end or byte 26.
class CharReader {
 public:
  explicit CharReader(std::string_view text) : text_(text) {}
  int readChar() {
    if (next_ == text_.size()) return kEnd;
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
  switch (state) {
    case CODE:
      if (c == SLASH_SIGN) return put(out, BLANK), SLASH;
      if (c == APOSTROPHE) return put(out, BLANK), CHAR_LITERAL;
      if (c == QUOTE) return put(out, BLANK), STRING;
      if (c == LF || c == CR) return put(out, c), CODE;
      return put(out, BLANK), CODE;
    case SLASH:
      if (c == STAR) return put(out, BLANK), BLOCK_COMMENT;
      if (c == SLASH_SIGN) return put(out, BLANK), LINE_COMMENT;
      return put(out, BLANK), CODE;
    case BLOCK_COMMENT:
      if (c == STAR) return BLOCK_STAR;
      return put(out, c), BLOCK_COMMENT;
    case BLOCK_STAR:
      if (c == SLASH_SIGN) return put(out, BLANK), put(out, BLANK), CODE;
      if (c == STAR) return put(out, STAR), BLOCK_STAR;
      return put(out, STAR), put(out, c), BLOCK_COMMENT;
    case LINE_COMMENT:
      if (c == LF) return put(out, LF), CODE;
      return put(out, c), LINE_COMMENT;
    case STRING:
      if (c == QUOTE) return put(out, BLANK), CODE;
      if (c == BACKSLASH_SIGN) return put(out, BACKSLASH_SIGN), STRING_ESCAPE;
      return put(out, c), STRING;
    case STRING_ESCAPE:
      return put(out, c), STRING;
    case CHAR_LITERAL:
      if (c == APOSTROPHE) return put(out, BLANK), CODE;
      if (c == BACKSLASH_SIGN) return put(out, BLANK), CHAR_ESCAPE;
      return put(out, BLANK), CHAR_LITERAL;
    case CHAR_ESCAPE:
      return put(out, BLANK), CHAR_LITERAL;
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
      if (c == BACKSLASH_SIGN) return put(out, BLANK), BACKSLASH;
      if (c == HASH) return put(out, BLANK), COMMENT;
      if (c == APOSTROPHE || c == QUOTE) return closingQuote = c, put(out, BLANK), QUOTED;
      if (c == DOLLAR_SIGN) return put(out, BLANK), DOLLAR;
      if (c == LF || c == CR) return put(out, c), CODE;
      return put(out, BLANK), CODE;
    case BACKSLASH:
      if (c == LF || c == CR) return put(out, c), CODE;
      return put(out, BLANK), CODE;
    case COMMENT:
      if (c == LF) return put(out, LF), CODE;
      return put(out, c), COMMENT;
    case QUOTED:
      if (c == closingQuote) return put(out, BLANK), CODE;
      if (c == BACKSLASH_SIGN) return put(out, BACKSLASH_SIGN), QUOTED_ESCAPE;
      return put(out, c), QUOTED;
    case QUOTED_ESCAPE:
      return put(out, c), QUOTED;
    case DOLLAR:
      return put(out, BLANK), CODE;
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
  int closingQuote = 0;
  for (int c = reader.readChar(); c != kEnd; c = reader.readChar()) {
    state = sh_table::step(state, closingQuote, c, out);
  }
  return out;
}
