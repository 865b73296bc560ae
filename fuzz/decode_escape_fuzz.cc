// decodeEscape in strip and keep mode over any text after a backslash: the bytes it
// writes and the characters it consumes must be those its contract gives, and decoding
// in place, with the cursor at or before the backslash, must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fields/fields.h"
#include "fuzz/fuzz_support.h"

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

// The escape `source` begins with, as the contract says: the bytes written and the
// characters consumed.
std::string modelEscape(const std::string& source, bool strip, int* consumed) {
  int value;
  std::size_t i = 0;
  if (digitValue(source[0], 8) >= 0) {
    value = 0;
    while (i < 3 && i < source.size() && digitValue(source[i], 8) >= 0) {
      value = value * 8 + digitValue(source[i++], 8);
    }
    value &= 0xFF;
  } else if (source[0] == 'x' || source[0] == 'X') {
    value = 0;
    for (i = 1; i < 3 && i < source.size() && digitValue(source[i], 16) >= 0; ++i) {
      value = value * 16 + digitValue(source[i], 16);
    }
  } else {
    const char* letters = "abfnrv";
    const char* bytes = "\a\b\f\n\r\v";
    const char* at = std::strchr(letters, source[0]);
    value = at != nullptr ? bytes[at - letters] : static_cast<unsigned char>(source[0]);
    i = 1;
  }
  *consumed = static_cast<int>(i);
  if (strip) return std::string(1, static_cast<char>(value));
  return std::string("\\").append(source, 0, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool strip = input.takeByte() & 1;
  const std::size_t before = input.takeByte() % 4;  // bytes before the backslash
  const std::size_t cursorAt = input.takeByte() % (before + 1);
  std::string source = input.takeRest();
  source = source.c_str();
  if (source.empty()) return 0;  // the contract asks for one character at least

  int expectedCount;
  const std::string expected = modelEscape(source, strip, &expectedCount);

  // Into a separate buffer, with a guard byte behind the room the escape may take.
  char* text = static_cast<char*>(std::malloc(source.size() + 1));
  std::memcpy(text, source.c_str(), source.size() + 1);
  char out[6];
  std::memset(out, '#', sizeof out);
  char* cursor = out;
  const int count = decodeEscape(text, &cursor, strip);
  FUZZ_CHECK(count >= 1 && count <= 3);
  FUZZ_CHECK(count == expectedCount);
  FUZZ_CHECK(std::string(out, cursor) == expected);
  FUZZ_CHECK(out[cursor - out] == '#');
  FUZZ_CHECK(std::memcmp(text, source.c_str(), source.size() + 1) == 0);
  std::free(text);

  // In place, in a text of exactly its size.
  const std::string line = std::string(before, 'q') + "\\" + source;
  char* block = static_cast<char*>(std::malloc(line.size() + 1));
  std::memcpy(block, line.c_str(), line.size() + 1);
  cursor = block + cursorAt;
  FUZZ_CHECK(decodeEscape(block + before + 1, &cursor, strip) == expectedCount);
  FUZZ_CHECK(std::string(block + cursorAt, cursor) == expected);
  std::free(block);
  return 0;
}
