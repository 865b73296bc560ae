/*
 * Picks a branch by the first character, which sets a value and the number of characters taken;
 * strip mode then writes the value, keep mode the characters.
 */
#include "tests/models/escape_model.h"

#include <cstring>

namespace {

int digitValue(char c, int base) {
  if (c >= '0' && c <= '7') return c - '0';
  if (base == 16) {
    if (c >= '8' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string modelEscape(const std::string& source, bool strip, int* consumed) {
  int value;
  std::size_t i = 0;
  if (digitValue(source[0], 8) >= 0) {
    value = 0;
    while (i < 3 && i < source.size() && digitValue(source[i], 8) >= 0) {
      value = value * 8 + digitValue(source[i++], 8);
    }
    // Three digits reach 511: 777 becomes 255, and 400 becomes 0.
    value &= 0xFF;
  } else if (source[0] == 'x' || source[0] == 'X') {
    value = 0;
    for (i = 1; i < 3 && i < source.size() && digitValue(source[i], 16) >= 0; ++i) {
      value = value * 16 + digitValue(source[i], 16);
    }
  } else {
    const char* letters = "abfnrv";
    const char* bytes = "\a\b\f\n\r\v";
    // strchr would find the ending NUL of `letters` too, so a NUL is kept from it and stands for
    // itself.
    const char* at = source[0] != '\0' ? std::strchr(letters, source[0]) : nullptr;
    value = at != nullptr ? bytes[at - letters] : static_cast<unsigned char>(source[0]);
    i = 1;
  }
  *consumed = static_cast<int>(i);
  if (strip) return std::string(1, static_cast<char>(value));
  return std::string("\\").append(source, 0, i);
}
