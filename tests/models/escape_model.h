// A plain model of one backslash escape, as decodeEscape decodes it.
#ifndef TESTS_MODELS_ESCAPE_MODEL_H_
#define TESTS_MODELS_ESCAPE_MODEL_H_

#include <string>

// The escape that `source` (the text after a backslash, not empty; it ends at its first
// NUL) begins with: returns the bytes written for it, and sets `*consumed` to the number
// of characters of `source` it takes. Strip mode gives the one byte the escape stands
// for: \a \b \f \n \r \v their control bytes, up to 3 octal digits the low 8 bits of
// their value, x or X and up to 2 hexadecimal digits their value (0 without digits), any
// other character itself. Keep mode gives the backslash and the characters taken.
std::string modelEscape(const std::string& source, bool strip, int* consumed);

#endif  // TESTS_MODELS_ESCAPE_MODEL_H_
