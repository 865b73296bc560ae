// The merge-join loop: walks two files sorted on their keys in step and writes one
// joined line for every pair of lines with equal keys. A group of equal keys in file 2
// is read again from the file for every further file-1 line with that key, so memory
// does not grow with the size of a group. While reading it notes the first line of
// each file whose key sorts before the key of the keyed line before it.
#ifndef JOIN_MERGE_JOIN_H_
#define JOIN_MERGE_JOIN_H_

#include <cstdint>

#include "join/output_line.h"
#include "join/settings.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

enum class JoinOutcome {
  COMPLETE,       // both files were read to the end
  CANT_SEEK,      // file 2's position could not be taken or restored
  READ_FAILED,    // a file could not be read; see `file`
  OUT_OF_MEMORY,  // a line could not be held in memory
  WRITE_FAILED,   // standard output could not be written
};

struct JoinResult {
  JoinOutcome outcome;
  int error;  // errno of the failure, 0 when complete
  int file;   // 1 or 2 for READ_FAILED
  // For each file, the number (from 1, all lines counted) of its first line whose key
  // sorts before the key of the keyed line before it; 0 when the file is in order.
  // Set only for a complete run.
  std::uint64_t unsortedLine[2];
};

// Joins `file1` and `file2` under `settings`, writing to `out`. Stops at the first
// failure and says which; output written before it stays written (not flushed).
JoinResult mergeJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out);

namespace merge_join_internal {

// The general loop, which splits every line it reads: mergeJoin() under any settings.
// mergeJoin() takes the plain join (join/plain_join.h) where it fits, which gives the
// same results; tests hold the two against each other.
JoinResult splitJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out);

}  // namespace merge_join_internal

#endif  // JOIN_MERGE_JOIN_H_
