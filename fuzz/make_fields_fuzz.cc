// makeFields over any text, delimiter set, flag byte and limit, owning the text or not,
// with each field scan.
// Every record must keep its invariants: fields inside the line's text, in line order,
// without overlap, `count` entries and then null; and under every flag, quotes and
// escapes included, the fields must be those of the split model: the same starts, the
// same texts, each text ending no later than where the model's scan of it stopped.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fields/field_scan.h"
#include "fields/fields.h"
#include "fuzz/fuzz_support.h"
#include "tests/models/split_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const unsigned char flags = input.takeByte();
  const std::uint32_t limits[] = {0, 0, 1, 2, 3, 5, 19, 20, 21, 0xFFFFFFFFu};
  const std::uint32_t limit = input.pick(limits);
  const std::uint8_t owning = input.takeByte();
  const bool ownsText = owning & 1;
  // Each of the field scans, the vector ones where the processor has them.
  const fields_internal::ScanKind kinds[] = {fields_internal::ScanKind::SCALAR,
                                             fields_internal::ScanKind::SSE2,
                                             fields_internal::ScanKind::AVX2};
  fields_internal::useScanKind(kinds[(owning >> 1) % 3]);
  const std::uint32_t slotIncrements[] = {0, 1, 2, 3, 20, 1000};
  fieldSlotIncrement = input.pick(slotIncrements);
  std::string delimiters = input.takeString(4);
  delimiters = delimiters.substr(0, delimiters.find('\0'));  // the set ends at its first NUL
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
  // The model takes the line with its line feed, as makeFields does: a second line feed
  // before it is an ordinary byte of the last field.
  const std::vector<ModelField> model =
      modelSplit(hadNewline ? line + '\n' : line, delimiters, flags, limit);
  FUZZ_CHECK(record->count == model.size());
  const char* previousEnd = nullptr;
  for (std::uint32_t i = 0; i < record->count; ++i) {
    const char* field = record->fields[i];
    FUZZ_CHECK(field != nullptr);
    FUZZ_CHECK(field >= base && field <= base + n);
    const char* end = field + std::strlen(field);
    FUZZ_CHECK(end <= base + n);
    FUZZ_CHECK(previousEnd == nullptr || field > previousEnd);
    previousEnd = end;
    FUZZ_CHECK(static_cast<std::size_t>(field - base) == model[i].start);
    FUZZ_CHECK(end <= base + model[i].end);
    FUZZ_CHECK(field == model[i].text);
  }

  freeFields(record);
  if (!ownsText) std::free(text);
  return 0;
}
