// The output field list of -o: chosen fields of either file in a chosen order, and the
// split limits it allows. How a list line is written: join/output_line.h.
#ifndef JOIN_OUTPUT_LIST_H_
#define JOIN_OUTPUT_LIST_H_

#include "join/settings.h"

// Reads the entries of a list that follows -o. `args` are the `remaining` arguments
// after -o, the two file names included. Replaces any earlier list in `settings`.
// Returns how many arguments were taken as entries, or -1 when no memory could be had.
int readOutputList(char* const* args, int remaining, JoinSettings* settings);

// Sets the split limit of each file from the list and the join fields, so that lines
// are split only as far as the output and the join need. Without a list, both stay 0.
void computeSplitLimits(JoinSettings* settings);

#endif  // JOIN_OUTPUT_LIST_H_
