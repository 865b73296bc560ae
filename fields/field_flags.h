// The split flags and the escape decoder, which the public header offers and the
// quoted scan needs: a header of their own, so that the scan's unit includes no public
// header back.
#ifndef FIELDS_FIELD_FLAGS_H_
#define FIELDS_FIELD_FLAGS_H_

// Split flags, one byte of option bits given with every split.
// Delimiters before the first field are skipped, a run of delimiters ends one field
// only, and delimiters at the end of the line make no field. Without it every single
// delimiter ends a field, so empty fields arise.
constexpr unsigned char FIELD_RUNS = 0x01;
// The single quote (') quotes text at the start of a field.
constexpr unsigned char FIELD_SINGLE_QUOTES = 0x02;
// The back quote (`) quotes text at the start of a field.
constexpr unsigned char FIELD_BACK_QUOTES = 0x04;
// The double quote (") quotes text at the start of a field.
constexpr unsigned char FIELD_DOUBLE_QUOTES = 0x08;
// A quote may open anywhere in a field, and the field goes on behind it. Given without
// any of the three quote flags, it enables all three.
constexpr unsigned char FIELD_SHELL_QUOTES = 0x10;
// Quote characters are dropped and escapes decoded (strip mode); without it they stay
// in the field text as written (keep mode).
constexpr unsigned char FIELD_STRIP_QUOTES = 0x20;
// A backslash starts an escape (see decodeEscape).
constexpr unsigned char FIELD_BACKSLASH = 0x40;
// A text that the record owns is not reallocated to the length of its line.
constexpr unsigned char FIELD_NO_SHRINK = 0x80;

// Decodes one backslash escape. `source` is the text just after the backslash, with at
// least one character before its end; the escaped bytes are written at `*cursor`,
// which moves past them. Strip mode (`strip` nonzero) writes the one byte the escape
// stands for: \a \b \f \n \r \v their control bytes, up to 3 octal digits the low 8
// bits of their value, x or X and up to 2 hexadecimal digits their value (0 without
// digits), any other byte itself. Keep mode writes the backslash and every character
// consumed, unchanged. Returns the number of characters of `source` consumed (1 to 3).
// Never writes more bytes than the backslash and the characters consumed, and reads
// each byte before a write can reach it, so an escape can be decoded in place with
// `*cursor` at or before its backslash in the same text.
int decodeEscape(const char* source, char** cursor, int strip);

#endif  // FIELDS_FIELD_FLAGS_H_
