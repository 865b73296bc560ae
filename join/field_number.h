// The numbers of matchup's command line: the decimal reader that reads them, and the
// rule that turns a field number counted from 1 into a field index.
#ifndef JOIN_FIELD_NUMBER_H_
#define JOIN_FIELD_NUMBER_H_

#include <cstdint>

// Reads a decimal integer the way the command line's numbers are read: leading white
// space skipped, an optional sign, digits up to the first other byte, 0 without
// digits, values beyond the 32-bit range clamped to it.
std::int32_t readDecimal(const char* text);

// Reads a field number m, counted from 1, and returns its 0-based index m-1; an m of 0
// or less, or a text that is no number, names no field and gives -1.
std::int32_t readFieldIndex(const char* number);

#endif  // JOIN_FIELD_NUMBER_H_
