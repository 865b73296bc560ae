// cprose and shprose run as a user runs them: exit status, standard output byte for
// byte, then standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// Runs the built programs as child processes and compares exit status, standard output and
// standard error with exact values. Tests that only feed text go through runWithInput, while the
// two failure tests fill in RunOptions themselves to replace a standard descriptor. The name of a
// program serves as trace label and as the prefix its error messages must carry.
struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {{"cprose", CPROSE_PATH}, {"shprose", SHPROSE_PATH}};

ProgramRun runWithInput(const char* path, const std::string& input,
                        const std::vector<std::string>& args = {}) {
  RunOptions options;
  options.input = input;
  return runProgram(path, args, options);
}

// Carriage returns and bytes of 128 and more pass as any other byte, and arguments,
// however they look, change nothing.
TEST(FiltersCli, PassCrLfAndHighBytesAndIgnoreArguments) {
  struct Case {
    const char* path;
    std::string input;
    std::string expected;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {CPROSE_PATH, "int n; /* \xe9t\xe9 */\r\nputs(\"\xff\"); // x\r\n",
       "          \xe9t\xe9   \r\n      \xff       x\r\n", {"-x", "--help", "file.c"}},
      {SHPROSE_PATH, "echo '\xe9t\xe9' $x\r\n# \xff\r\n", "      \xe9t\xe9    \r\n  \xff\r\n",
       {"-x", "--help", "a.sh"}},
  };
  for (const Case& c : cases) {
    // Each case runs without arguments and then with its own, against the same expected output, so
    // a file name among the arguments must not replace standard input.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, c.args}) {
      SCOPED_TRACE(std::string(c.path) + (args.empty() ? "" : " with arguments"));
      ProgramRun run = runWithInput(c.path, c.input, args);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, c.expected);
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(FiltersCli, EndMarkerEndsTheInput) {
  // The slash after byte 26 is never read, so the held star is neither closed nor written: five
  // bytes come out for the six before the marker.
  ProgramRun c = runWithInput(CPROSE_PATH, "/* a *\x1a/ b */");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "   a ");
  ProgramRun sh = runWithInput(SHPROSE_PATH, "# a\x1a\n# b\n");
  EXPECT_EQ(sh.status, 0);
  EXPECT_EQ(sh.out, "  a");
}

TEST(FiltersCli, EmptyInputGivesEmptyOutput) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ProgramRun run = runWithInput(program.path, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(FiltersCli, FailedWriteIsReported) {
  SKIP_ON_WINDOWS("/dev/full");
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    RunOptions options;
    // Both programs turn this line into output, so there is something to write; /dev/full opens
    // normally and fails each write with ENOSPC.
    options.input = "# x\n";
    options.stdoutPath = "/dev/full";
    ProgramRun run = runProgram(program.path, {}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(program.name) + ":  Can't write standard output: " +
                           std::strerror(ENOSPC) + "\n");
  }
}

TEST(FiltersCli, FailedReadIsReported) {
  SKIP_ON_WINDOWS("a directory as standard input");
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    RunOptions options;
    // A directory can be opened for reading, but reading from it fails with EISDIR, so the error
    // arises in the filter's own read and not when the program is started.
    options.stdinPath = "/";
    ProgramRun run = runProgram(program.path, {}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(program.name) + ":  Can't read standard input: " +
                           std::strerror(EISDIR) + "\n");
  }
}

}  // namespace
