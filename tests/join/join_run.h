// Runs a join loop over a test's two files, written to real files in a temporary
// folder (the loop seeks file 2), and gives what it wrote and what it said.
#ifndef TESTS_JOIN_JOIN_RUN_H_
#define TESTS_JOIN_JOIN_RUN_H_

#include <cstddef>
#include <string>

#include "join/merge_join.h"
#include "tests/models/random_join.h"
#include "tests/support/temp_dir.h"

// mergeJoin() or one of the loops behind it.
using JoinLoop = JoinResult (*)(const JoinSettings&, platform::InputStream*,
                                platform::InputStream*, platform::OutputStream*);

struct JoinRun {
  std::string out;
  JoinResult result;
};

// Runs `loop` under the job's options. `bufferSize` 0 reads the files through buffers
// of the usual size; any other size is the buffers' first size. Expects the output to
// be flushed.
JoinRun runJoinLoop(JoinLoop loop, const RandomJoin& job, const TempDir& dir,
                    std::size_t bufferSize = 0);

#endif  // TESTS_JOIN_JOIN_RUN_H_
