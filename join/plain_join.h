// The merge join of the usual case, two files keyed on a field of each, for lines as
// most files hold them: a plain line (one separator between fields, nothing else to
// skip or fill) is never split into fields, only looked at for where its key and its
// text end, and is written as it lies (or, for an output list, its fields are found
// where the list names them). Any other line is split and written as the general loop
// does it. The output, the outcome and the lines found out of order are those of the
// general loop, line for line.
#ifndef JOIN_PLAIN_JOIN_H_
#define JOIN_PLAIN_JOIN_H_

#include "join/merge_join.h"

// Whether plainJoin() can join under `settings`: each file has a join field.
bool plainJoinFits(const JoinSettings& settings);

// mergeJoin() under settings that plainJoinFits() takes.
JoinResult plainJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out);

#endif  // JOIN_PLAIN_JOIN_H_
