// The argument scan of matchup: options, then exactly two file names.
#ifndef JOIN_COMMAND_LINE_H_
#define JOIN_COMMAND_LINE_H_

#include "join/settings.h"

enum class ScanResult { OK, USAGE_ERROR, OUT_OF_MEMORY };

// Reads the arguments (argv[1] to argv[argc-1]) into `settings`, file names included.
// The text settings point into `argv`, which must outlive them.
ScanResult scanArguments(int argc, char* const* argv, JoinSettings* settings);

#endif  // JOIN_COMMAND_LINE_H_
