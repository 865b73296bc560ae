/*
 * Turns the arguments after -o into an array of entries owned by the settings, then works out how
 * many leading fields of each file must be split. The limits depend on both the list and the join
 * fields, so they are computed once both are final.
 */
#include "join/output_list.h"

#include <cstdlib>

#include "join/field_number.h"

int readOutputList(char* const* args, int remaining, JoinSettings* settings) {
  // Room for every argument up to the file names: as many as the list can ever hold.
  int room = remaining > 2 ? remaining - 2 : 0;
  // At least one entry is allocated, so null means only that memory ran out, and an empty list is
  // still non-null.
  auto* list = static_cast<OutputListEntry*>(std::malloc(
      sizeof(OutputListEntry) * static_cast<std::size_t>(room > 0 ? room : 1)));
  if (list == nullptr) return -1;
  // The earlier list is freed only once the new one is in hand, so a failure leaves the settings
  // intact.
  std::free(settings->outputList);
  settings->outputList = list;
  settings->outputListCount = 0;
  int taken = 0;
  while (remaining - taken > 2) {
    const char* entry = args[taken];
    if ((entry[0] != '1' && entry[0] != '2') || entry[1] != '.') break;
    list[taken].fileNumber = entry[0] - '0';
    list[taken].fieldIndex = readFieldIndex(entry + 2);
    ++taken;
  }
  settings->outputListCount = taken;
  return taken;
}

void computeSplitLimits(JoinSettings* settings) {
  settings->splitLimit[0] = settings->splitLimit[1] = 0;
  if (settings->outputList == nullptr) return;
  for (int i = 0; i < settings->outputListCount; ++i) {
    const OutputListEntry& entry = settings->outputList[i];
    if (entry.fieldIndex < 0) continue;
    std::uint32_t m = static_cast<std::uint32_t>(entry.fieldIndex) + 1;
    std::uint32_t& limit = settings->splitLimit[entry.fileNumber - 1];
    if (m > limit) limit = m;
  }
  for (int file = 0; file < 2; ++file) {
    std::uint32_t& limit = settings->splitLimit[file];
    std::int32_t join = settings->joinField[file];
    // Entries with indexes 0 and 2 give a limit of 3; a join index of 4 raises it to 5, so the key
    // is split too.
    if (limit != 0 && join >= 0 && static_cast<std::uint32_t>(join) + 1 > limit) {
      limit = static_cast<std::uint32_t>(join) + 1;
    }
  }
}
