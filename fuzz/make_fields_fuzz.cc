// makeFields over any text, delimiter set, flag byte and limit, owning the text or not.
// Every record must keep its invariants: fields inside the line's text, in line order,
// without overlap, `count` entries and then null; and where no quote or escape flag is
// set, the fields must be those of the plain split the join's reference model makes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "fuzz/fuzz_support.h"
#include "tests/join/reference_join.h"

namespace {

constexpr unsigned char kQuoteOrEscapeFlags = FIELD_SINGLE_QUOTES | FIELD_BACK_QUOTES |
                                              FIELD_DOUBLE_QUOTES | FIELD_SHELL_QUOTES |
                                              FIELD_BACKSLASH;

// The plain split with a limit: the reference split up to the limit, and behind it the
// rest of the line unsplit, from the start of field limit+1.
std::vector<std::string> plainSplit(const std::string& line, const std::string& delimiters,
                                    bool runs, std::uint32_t limit) {
  auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string::npos; };
  std::vector<std::string> fields;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    if (runs) {
      while (i < n && isDelimiter(line[i])) ++i;
      if (i == n) break;
    }
    const std::size_t start = i;
    while (i < n && !isDelimiter(line[i])) ++i;
    if (i == n || (limit != 0 && fields.size() + 1 > limit)) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, i - start));
    ++i;
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const unsigned char flags = input.takeByte();
  const std::uint32_t limits[] = {0, 0, 1, 2, 3, 5, 19, 20, 21, 0xFFFFFFFFu};
  const std::uint32_t limit = input.pick(limits);
  const bool ownsText = input.takeByte() & 1;
  const std::uint32_t slotIncrements[] = {0, 1, 2, 3, 20, 1000};
  fieldSlotIncrement = input.pick(slotIncrements);
  std::string delimiters = input.takeString(4);
  delimiters = delimiters.c_str();  // the set ends at its first NUL
  const std::string rest = input.takeRest();

  // The text, of exactly its size, so that a read past it is seen.
  char* text = static_cast<char*>(std::malloc(rest.size() + 1));
  std::memcpy(text, rest.data(), rest.size());
  text[rest.size()] = '\0';
  std::string line = text;  // the text ends at its first NUL
  const bool hadNewline = !line.empty() && line.back() == '\n';
  if (hadNewline) line.pop_back();

  FieldRecord* record = makeFields(text, ownsText, delimiters.c_str(), flags, limit);
  FUZZ_CHECK(record != nullptr);
  FUZZ_CHECK(record->hadNewline == (hadNewline ? 1 : 0));
  FUZZ_CHECK(ownsText ? record->lineBuffer != nullptr : record->lineBuffer == nullptr);
  const char* base = ownsText ? record->lineBuffer : text;
  const std::size_t n = line.size();
  if (limit != 0) FUZZ_CHECK(record->count <= std::uint64_t{limit} + 1);
  FUZZ_CHECK(record->fields[record->count] == nullptr);
  const char* previousEnd = nullptr;
  for (std::uint32_t i = 0; i < record->count; ++i) {
    const char* field = record->fields[i];
    FUZZ_CHECK(field != nullptr);
    FUZZ_CHECK(field >= base && field <= base + n);
    const char* end = field + std::strlen(field);
    FUZZ_CHECK(end <= base + n);
    FUZZ_CHECK(previousEnd == nullptr || field > previousEnd);
    previousEnd = end;
  }

  if ((flags & kQuoteOrEscapeFlags) == 0) {
    const bool runs = flags & FIELD_RUNS;
    std::vector<std::string> expected = plainSplit(line, delimiters, runs, limit);
    FUZZ_CHECK(record->count == expected.size());
    for (std::uint32_t i = 0; i < record->count; ++i) {
      FUZZ_CHECK(record->fields[i] == expected[i]);
    }
    if (limit == 0) {
      JoinOptions options;
      options.delimiters = delimiters;
      options.runs = runs;
      FUZZ_CHECK(referenceSplit(line, options) == expected);
    }
  }

  freeFields(record);
  if (!ownsText) std::free(text);
  return 0;
}
