// Runs a built program as a user would: its standard streams redirected to files, its
// exit status, standard output and standard error returned byte for byte.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  int status;       // the exit status, or 128 + the signal that ended the program (POSIX)
  std::string out;  // standard output (empty when redirected elsewhere)
  std::string err;  // standard error
};

struct RunOptions {
  std::string input;       // written to standard input when stdinPath is empty
  std::string stdinPath;   // a file (or directory, FIFO, device) to use as standard input
  std::string stdoutPath;  // a file to use as standard output, such as /dev/full
  std::string workingDirectory;  // where the program runs; empty for the current one
  // Resource limit on the address space in bytes, 0 for none (POSIX).
  unsigned long long addressSpaceLimit = 0;
  // Windows: more of the command line, passed as it stands after the quoted `args`,
  // for a program that reads its command line as typed.
  std::string commandTail;
  // "NAME=value" entries added to the program's environment (POSIX only).
  std::vector<std::string> environment;
  // When set, the program can write no more than this many bytes to a file, so that
  // writing its standard output fails there (EFBIG, with SIGXFSZ ignored as a shell does
  // after `trap '' XFSZ`). Standard error then goes through a pipe, which the limit does
  // not reach (POSIX).
  std::optional<unsigned long long> outputLimit;
};

// Runs `program` with `args` and waits for it to end. Throws std::runtime_error when it
// cannot be started.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// What a program that writes `text` in this system's text mode leaves in a file: each
// line feed as CR LF on Windows, `text` itself elsewhere.
std::string asWrittenInTextMode(const std::string& text);

// Skips a test that needs what Windows does not have (a POSIX shell, FIFOs, signals,
// /dev/full, resource limits), saying which.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
