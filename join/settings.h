// The join settings: set while the command line is read, then read by the merge-join
// loop and the output field list for the whole run.
#ifndef JOIN_SETTINGS_H_
#define JOIN_SETTINGS_H_

#include <cstdint>

#include "fields/fields.h"

// Orders two keys: negative, zero or positive. Only the sign counts.
using KeyCompare = int (*)(const char* first, const char* second);

// Bytes as unsigned values 0 to 255; a text that is a prefix of the other is smaller.
int compareUnsigned(const char* first, const char* second);
// Bytes as signed values -128 to 127, so bytes 0x80 to 0xFF sort before 0x01 to 0x7F
// and a text is greater than its own extension by such a byte.
int compareSigned(const char* first, const char* second);

// One entry of an output field list: field `fieldIndex` (0-based; below 0 names no
// field) of file `fileNumber` (1 or 2).
struct OutputListEntry {
  std::int32_t fileNumber;
  std::int32_t fieldIndex;
};

struct JoinSettings {
  KeyCompare keyCompare = compareUnsigned;
  unsigned char fieldFlags = FIELD_RUNS;
  // Points into the command line; its first byte is the output separator.
  const char* delimiterSet = " \t";
  const char* emptyFiller = "";
  std::int32_t joinField[2] = {0, 0};  // 0-based; below 0 names no field
  bool printUnpaired[2] = {false, false};
  // With -o there is always a list, possibly empty; without it, null.
  OutputListEntry* outputList = nullptr;
  int outputListCount = 0;
  std::uint32_t splitLimit[2] = {0, 0};
  const char* fileName[2] = {nullptr, nullptr};

  JoinSettings() = default;
  JoinSettings(const JoinSettings&) = delete;
  JoinSettings& operator=(const JoinSettings&) = delete;
  ~JoinSettings();

  char separator() const { return delimiterSet[0]; }
};

#endif  // JOIN_SETTINGS_H_
