/*
 * Parses by hand in 64 bits, so that a number of any length clamps instead of overflowing.
 */
#include "join/field_number.h"

std::int32_t readDecimal(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' ||
         *p == '\r') {
    ++p;
  }
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  std::int64_t magnitude = 0;
  // The negative limit is one larger: -2147483648 is kept, while 2147483648 becomes 2147483647.
  const std::int64_t ceiling = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > ceiling) magnitude = ceiling;  // stays clamped while digits go on
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t readFieldIndex(const char* number) {
  std::int32_t m = readDecimal(number);
  // Testing m first also keeps INT32_MIN - 1 from being computed.
  return m <= 0 ? -1 : m - 1;
}
