/*
 * Copies the options into the settings, the output list into an array from malloc, and computes
 * the split limits last, on the filled settings.
 */
#include "tests/models/options_settings.h"

#include <cstdlib>

#include "join/output_list.h"

void settingsFromOptions(const JoinOptions& options, JoinSettings* settings) {
  settings->keyOrder = options.signedCompare ? KeyOrder::SIGNED : KeyOrder::UNSIGNED;
  settings->fieldFlags = options.runs ? FIELD_RUNS : 0;
  settings->delimiterSet = options.delimiters.c_str();
  settings->emptyFiller = options.filler.c_str();
  for (int file = 0; file < 2; ++file) {
    settings->joinField[file] = options.joinField[file];
    settings->printUnpaired[file] = options.unpaired[file];
  }
  if (options.hasList) {
    // The extra entry keeps the size above zero for an empty list.
    settings->outputList = static_cast<OutputListEntry*>(
        std::malloc(sizeof(OutputListEntry) * (options.list.size() + 1)));
    for (const auto& [file, index] : options.list) {
      // Counts up from the value in `settings`, which must therefore be 0 on entry.
      settings->outputList[settings->outputListCount++] = {file, index};
    }
  }
  computeSplitLimits(settings);
}
