// FieldSpan: the bytes of one field where they lie, as the in-place split gives them.
#ifndef FIELDS_FIELD_SPAN_H_
#define FIELDS_FIELD_SPAN_H_

#include <cstddef>

// `size` bytes from `text`; they are not NUL-terminated, and they belong to the text
// that was split.
struct FieldSpan {
  const char* text;
  std::size_t size;
};

#endif  // FIELDS_FIELD_SPAN_H_
