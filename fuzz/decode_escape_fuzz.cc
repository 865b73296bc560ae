// decodeEscape in strip and keep mode over any text after a backslash: the bytes it
// writes and the characters it consumes must be those of the escape model, and decoding
// in place, with the cursor at or before the backslash, must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fields/fields.h"
#include "fuzz/fuzz_support.h"
#include "tests/models/escape_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool strip = input.takeByte() & 1;
  const std::size_t before = input.takeByte() % 4;  // bytes before the backslash
  const std::size_t cursorAt = input.takeByte() % (before + 1);
  std::string source = input.takeRest();
  source.resize(source.find('\0') == std::string::npos ? source.size()
                                                       : source.find('\0'));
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
