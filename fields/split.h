// Pieces shared by the plain and the quoted field scans. Not part of the public header.
#ifndef FIELDS_SPLIT_H_
#define FIELDS_SPLIT_H_

namespace fields_internal {

// The class of each byte value for one split: an ordinary byte, a delimiter, or the
// NUL that ends the text (never a delimiter).
enum ByteClass : unsigned char { ORDINARY = 0, DELIMITER = 1, TEXT_END = 2 };

struct DelimiterTable {
  unsigned char byteClass[256];
  void build(const char* delimiters);
  bool isDelimiter(char c) const {
    return byteClass[static_cast<unsigned char>(c)] == DELIMITER;
  }
};

// The table for `delimiters`. Lines are split again and again at the same set, so the
// last table built is kept (per thread) and reused while the set's bytes are the same.
const DelimiterTable& delimiterTableFor(const char* delimiters);

// Scans one field with quotes and escapes, compacting its text in place. `start` is
// the field's first character; `flags` are the split flags with the shell-quote rule
// already applied. Returns the read position, on the delimiter or the NUL that ends
// the field, and sets `*textEnd` to the end of the field's text (the write position),
// which never lies past the read position.
char* scanQuotedField(char* start, const DelimiterTable& table, unsigned char flags,
                      char** textEnd);

}  // namespace fields_internal

#endif  // FIELDS_SPLIT_H_
