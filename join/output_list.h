// The output field list of -o: chosen fields of either file in a chosen order, and the
// split limits it allows.
#ifndef JOIN_OUTPUT_LIST_H_
#define JOIN_OUTPUT_LIST_H_

#include "fields/fields.h"
#include "join/settings.h"
#include "platform/output_stream.h"

// Reads the entries of a list that follows -o. `args` are the `remaining` arguments
// after -o, the two file names included. Replaces any earlier list in `settings`.
// Returns how many arguments were taken as entries, or -1 when no memory could be had.
int readOutputList(char* const* args, int remaining, JoinSettings* settings);

// Sets the split limit of each file from the list and the join fields, so that lines
// are split only as far as the output and the join need. Without a list, both stay 0.
void computeSplitLimits(JoinSettings* settings);

// Writes one output-list line for the record of file 1 and the record of file 2, either
// of which may be null (an unpaired line of the other file).
void printOutputList(const JoinSettings& settings, const FieldRecord* record1,
                     const FieldRecord* record2, platform::OutputStream* out);

#endif  // JOIN_OUTPUT_LIST_H_
