// Runs a program with a limit on the size of the files it writes, so that writing its
// standard output fails at a chosen byte (EFBIG, with SIGXFSZ ignored as a shell does
// after `trap '' XFSZ`).
#ifndef TESTS_FAULTS_LIMITED_RUN_H_
#define TESTS_FAULTS_LIMITED_RUN_H_

#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Runs `program` with `args` in `directory`, standard input from `inputPath`, standard
// output into `outputPath`, where no more than `outputLimit` bytes can be written.
// Standard error goes through a pipe, which the limit does not reach. `out` holds what
// reached the output file.
ProgramRun runWithOutputLimit(const std::string& program, const std::vector<std::string>& args,
                              const std::string& directory, const std::string& inputPath,
                              const std::string& outputPath, unsigned long long outputLimit);

#endif  // TESTS_FAULTS_LIMITED_RUN_H_
