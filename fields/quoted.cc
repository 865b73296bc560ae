// The quoted field scan and backslash escapes. The scan builds each field's text in
// place in one pass: the write position trails the read position wherever a quote
// character or an escape is dropped or decoded, and never passes it.
#include "fields/quoted.h"

#include "fields/field_flags.h"

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The value of a hexadecimal digit, or -1 for any other byte.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte that a letter escape stands for, or -1 when the letter is not one of them.
int letterEscape(char c) {
  // clang-format off
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 'v': return 11;
    default: return -1;
  }
  // clang-format on
}

}  // namespace

int decodeEscape(const char* source, char** cursor, int strip) {
  int consumed = 1;
  int value;
  if (isOctalDigit(source[0])) {
    value = source[0] - '0';
    while (consumed < 3 && isOctalDigit(source[consumed])) {
      value = value * 8 + (source[consumed] - '0');
      ++consumed;
    }
  } else if (source[0] == 'x' || source[0] == 'X') {
    value = 0;
    int digit;
    while (consumed < 3 && (digit = hexValue(source[consumed])) >= 0) {
      value = value * 16 + digit;
      ++consumed;
    }
  } else {
    value = letterEscape(source[0]);
    if (value < 0) value = static_cast<unsigned char>(source[0]);
  }

  char* write = *cursor;
  if (strip) {
    *write++ = static_cast<char>(value & 0xFF);
  } else {
    // The escape stays as written. In place, the cursor lies at or before the
    // backslash, so each byte is copied to where it was or further back, never over
    // a byte not yet copied.
    *write++ = '\\';
    for (int i = 0; i < consumed; ++i) *write++ = source[i];
  }
  *cursor = write;
  return consumed;
}

namespace fields_internal {

namespace {

enum QuoteState { OUTSIDE_QUOTE, INSIDE_QUOTE, AFTER_QUOTE };

constexpr char kBackslash = '\\';

bool isEnabledQuote(char c, unsigned char flags) {
  // clang-format off
  switch (c) {
    case '\'': return (flags & FIELD_SINGLE_QUOTES) != 0;
    case '`': return (flags & FIELD_BACK_QUOTES) != 0;
    case '"': return (flags & FIELD_DOUBLE_QUOTES) != 0;
    default: return false;
  }
  // clang-format on
}

// Takes the backslash at `*read` and the escape behind it. Returns false when the
// backslash is the last byte of the text: it is dropped and the field ends there.
bool takeEscape(char** read, char** write, bool strip) {
  ++*read;
  if (**read == '\0') return false;
  *read += decodeEscape(*read, write, strip ? 1 : 0);
  return true;
}

}  // namespace

char* scanQuotedField(char* start, const DelimiterTable& table, unsigned char flags,
                      char** textEnd) {
  const bool shellQuotes = (flags & FIELD_SHELL_QUOTES) != 0;
  const bool strip = (flags & FIELD_STRIP_QUOTES) != 0;
  const bool escapes = (flags & FIELD_BACKSLASH) != 0;
  char* read = start;
  char* write = start;
  QuoteState state = OUTSIDE_QUOTE;
  char quote = 0;
  // Each state continues the loop while the field goes on; a break leaves the switch
  // and ends the field.
  for (;;) {
    const char c = *read;
    switch (state) {
      case OUTSIDE_QUOTE:
        // Plain text of the field: a delimiter ends it, even a quote character or a
        // backslash that is in the delimiter set.
        if (table.byteClass[static_cast<unsigned char>(c)] != ORDINARY) break;
        if (isEnabledQuote(c, flags) && (shellQuotes || read == start)) {
          if (!strip) *write++ = c;
          ++read;
          quote = c;
          state = INSIDE_QUOTE;
        } else if (c == kBackslash && escapes) {
          if (!takeEscape(&read, &write, strip)) break;
        } else {
          *write++ = *read++;
        }
        continue;

      case INSIDE_QUOTE:
        // Within a quote: delimiters and other quote kinds are text, and only the
        // opening character closes it. An unterminated quote runs to the end.
        if (c == '\0') break;
        if (c == quote) {
          if (!strip) *write++ = c;
          ++read;
          state = shellQuotes ? OUTSIDE_QUOTE : AFTER_QUOTE;
        } else if (c == kBackslash && escapes) {
          if (!takeEscape(&read, &write, strip)) break;
        } else if (c == kBackslash) {
          // Without escapes the backslash still protects the next byte from closing
          // the quote; both stay in the field.
          *write++ = *read++;
          if (*read == '\0') break;
          *write++ = *read++;
        } else {
          *write++ = *read++;
        }
        continue;

      case AFTER_QUOTE:
        // A quote that opened the field has closed: everything up to the next
        // delimiter is dropped.
        if (table.byteClass[static_cast<unsigned char>(c)] != ORDINARY) break;
        ++read;
        continue;
    }
    break;
  }
  *textEnd = write;
  return read;
}

}  // namespace fields_internal
