// The join settings: set while the command line is read, then read by the merge-join
// loop and the output field list for the whole run.
#ifndef JOIN_SETTINGS_H_
#define JOIN_SETTINGS_H_

#include <cstdint>

#include "fields/fields.h"
#include "join/key_order.h"

// One entry of an output field list: field `fieldIndex` (0-based; below 0 names no
// field) of file `fileNumber` (1 or 2).
struct OutputListEntry {
  std::int32_t fileNumber;
  std::int32_t fieldIndex;
};

struct JoinSettings {
  KeyOrder keyOrder = KeyOrder::UNSIGNED;  // -u, -s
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
