// Files that cannot be opened or read, several at once: every one is reported with the
// system error line for its name, in the order of the command line, and the run ends
// with status 1 before anything is written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct OpenFailureCase {
  const char* name;
  std::vector<std::string> args;  // run in a directory holding f1, f2 and the directory d
  std::string err;
  std::string stdinPath{};  // relative to that directory; empty for an empty file
};

std::string line(const char* name, int error) {
  return std::string(name) + ": " + std::strerror(error) + "\n";
}

TEST(ReadFailure, EveryFileThatCannotBeOpenedIsReported) {
  const OpenFailureCase cases[] = {
      {"File1Directory", {"d", "f2"}, line("d", EISDIR)},
      {"DirectoryAndMissing", {"d", "nope"}, line("d", EISDIR) + line("nope", ENOENT)},
      {"MissingAndDirectory", {"nope", "d"}, line("nope", ENOENT) + line("d", EISDIR)},
      {"BothDirectories", {"-a", "d", "d/"}, line("d", EISDIR) + line("d/", EISDIR)},
      {"MissingDirectoryEntry", {"f1", "d/nope"}, line("d/nope", ENOENT)},
      {"PathThroughAFile", {"f1/x", "f2"}, line("f1/x", ENOTDIR)},
      // Standard input is read only by the join, after both files were opened.
      {"StandardInputDirectoryAndMissing", {"-", "nope"}, line("nope", ENOENT), "d"},
  };
  TempDir dir;
  dir.write("f1", "a 1\n");
  dir.write("f2", "a 2\n");
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0700), 0);
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.workingDirectory = dir.path();
    if (!c.stdinPath.empty()) options.stdinPath = dir.file(c.stdinPath);
    ProgramRun run = runProgram(MATCHUP_PATH, c.args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// File 2 a pipe or a FIFO together with another failure: the first failure met is the
// one reported. Standard input that is a directory fails at its first read, which comes
// before file 2's position is taken.
struct StreamCase {
  const char* name;
  const char* command;  // a shell command line in a directory holding f1, d and fifo
  std::string err;
};

TEST(ReadFailure, File2APipeOrFifoWithAnotherFailure) {
  const StreamCase cases[] = {
      {"StandardInputDirectoryAndFifo",
       "printf 'a x\\n' > fifo & \"$M\" - fifo < .; s=$?; wait; exit $s", line("-", EISDIR)},
      {"MissingAndPipe", "printf 'a x\\n' | \"$M\" nope /dev/stdin", line("nope", ENOENT)},
      {"DirectoryAndPipe", "printf 'a x\\n' | \"$M\" d /dev/stdin", line("d", EISDIR)},
  };
  TempDir dir;
  dir.write("f1", "a 1\n");
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.workingDirectory = dir.path();
    ProgramRun run = runProgram(
        "/bin/sh", {"-c", std::string("M='" MATCHUP_PATH "'; ") + c.command}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
