// Writing standard output fails at every point of a run: the three programs stop with
// their message and status 1, and what reached the output is exactly the start of the
// complete output, never more and never reordered. A closed standard stream fails
// likewise.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Program {
  const char* name;
  const char* path;
  std::vector<std::string> args;
};

// Lines short and long enough that the output crosses the programs' buffers several
// times and one line is longer than any buffer; every third key `copies` times over,
// so that groups are joined again too.
std::string joinInput(const char* tag, int copies) {
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    const std::string key = std::to_string(100000 + i);
    for (int copy = 0; copy < (i % 3 == 0 ? copies : 1); ++copy) {
      text.append("k").append(key).append(" ").append(tag).append(std::to_string(i));
      text.append("\n");
    }
    if (i == 3000)
      text.append("k").append(key).append(" ").append(100000, *tag).append("\n");
  }
  return text;
}

std::string sourceInput() {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "x = \"it's\"; /* a '#' comment */ # or not\n";
    if (i == 1500) text += "// " + std::string(100000, 'c') + "\n";
  }
  return text;
}

TEST(WriteFailure, OutputIsTheCompleteOutputsStartAndTheRunEndsWithStatus1) {
  TempDir dir;
  dir.write("f1", joinInput("a", 3));
  dir.write("f2", joinInput("b", 2));
  const std::string source = dir.write("in", sourceInput());
  const Program programs[] = {{"matchup", MATCHUP_PATH, {"-a", "f1", "f2"}},
                              {"cprose", CPROSE_PATH, {}},
                              {"shprose", SHPROSE_PATH, {}}};
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    RunOptions options;
    options.workingDirectory = dir.path();
    options.stdinPath = source;
    ProgramRun complete = runProgram(program.path, program.args, options);
    ASSERT_EQ(complete.status, 0);
    const std::size_t size = complete.out.size();
    ASSERT_GT(size, 200000u);
    const std::string message =
        std::string(program.name) +
        ":  Can't write standard output: " + std::strerror(EFBIG) + "\n";
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                              std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                              std::size_t{131079}, size / 2, size - 1, size, size + 1}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      RunOptions limited = options;
      limited.outputLimit = limit;
      ProgramRun run = runProgram(program.path, program.args, limited);
      if (limit < size) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.size(), limit);
        EXPECT_TRUE(run.out == complete.out.substr(0, limit)) << "not the output's start";
        EXPECT_EQ(run.err, message);
      } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out == complete.out);
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

// A reader that goes away early ends a filter by SIGPIPE, with no message, as it ends
// any program that keeps the signal's default action.
TEST(WriteFailure, ClosedPipeEndsTheFiltersQuietly) {
  TempDir dir;
  dir.write("in", sourceInput());
  for (const char* path : {CPROSE_PATH, SHPROSE_PATH}) {
    SCOPED_TRACE(path);
    RunOptions options;
    options.workingDirectory = dir.path();
    ProgramRun run = runProgram(
        "/bin/sh", {"-c", std::string("('") + path + "' < in; echo $? >&2) | head -c 4"},
        options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "    ");   // code, blanked
    EXPECT_EQ(run.err, "141\n");  // 128 + SIGPIPE
  }
}

// A standard stream that is closed cannot be written or read: the run says so and ends
// with status 1.
struct ClosedStreamCase {
  const char* name;
  const char* command;  // a shell command line; $P is the program
  const char* program;
  std::string err;
};

TEST(WriteFailure, ClosedStandardStreams) {
  const std::string badDescriptor = std::strerror(EBADF);
  const ClosedStreamCase cases[] = {
      {"MatchupOutputClosed", "\"$P\" f1 f2 >&-", MATCHUP_PATH,
       "matchup:  Can't write standard output: " + badDescriptor + "\n"},
      {"CproseOutputClosed", "\"$P\" < in >&-", CPROSE_PATH,
       "cprose:  Can't write standard output: " + badDescriptor + "\n"},
      {"ShproseOutputClosed", "\"$P\" < in >&-", SHPROSE_PATH,
       "shprose:  Can't write standard output: " + badDescriptor + "\n"},
      {"CproseInputClosed", "\"$P\" <&-", CPROSE_PATH,
       "cprose:  Can't read standard input: " + badDescriptor + "\n"},
      {"ShproseInputClosed", "\"$P\" <&-", SHPROSE_PATH,
       "shprose:  Can't read standard input: " + badDescriptor + "\n"},
  };
  TempDir dir;
  dir.write("f1", "a 1\n");
  dir.write("f2", "a 2\n");
  dir.write("in", "# x\n");
  for (const ClosedStreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.workingDirectory = dir.path();
    ProgramRun run = runProgram(
        "/bin/sh", {"-c", std::string("P='") + c.program + "'; " + c.command}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
