// Pieces shared by the plain and the quoted field scans. Not part of the public header.
#ifndef FIELDS_SPLIT_H_
#define FIELDS_SPLIT_H_

namespace fields_internal {

// The class of each byte value for one split: an ordinary byte, a delimiter, or the
// NUL that ends the text (never a delimiter).
enum ByteClass : unsigned char { ORDINARY = 0, DELIMITER = 1, TEXT_END = 2 };

struct DelimiterTable {
  static constexpr int kMostStops = 8;
  unsigned char byteClass[256];
  // The bytes that end a plain field, for the vector scan: the NUL first, then the line
  // feed when it ends the text, then each distinct delimiter, the rest of the
  // kMostStops slots repeating the NUL. stopCount is 0 when the set has too many
  // distinct bytes for it; the table serves then.
  unsigned char stops[kMostStops];
  int stopCount;
  // Each stop byte repeated over 16 bytes, ready for a vector load.
  alignas(16) unsigned char stopRows[kMostStops][16];
  // With `lineFeedEnds` the line feed ends the text like the NUL (and is no delimiter),
  // for a line scanned in place with its line feed.
  void build(const char* delimiters, bool lineFeedEnds = false);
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
