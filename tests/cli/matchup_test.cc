// matchup run as a user runs it: exit status, standard output byte for byte, then
// standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kUsage =
    "Usage:  matchup [-an] [-e s] [-jn m] [-o n.m ...] [-tc] file1 file2\n";

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // run in a directory holding f1 and f2
  std::string file1, file2;
  int status;
  std::string out;
  std::string err;
  std::string input{};  // standard input
};

const CliCase kCases[] = {
    // The argument scan.
    {"NoArguments", {}, "", "", 1, "", kUsage},
    {"OneArgument", {"f1"}, "", "", 1, "", kUsage},
    {"UnknownOption", {"-x", "f1", "f2"}, "a\n", "a\n", 1, "", kUsage},
    {"FillerTakesAFileName", {"-e", "f1", "f2"}, "a\n", "a\n", 1, "", kUsage},
    {"WordWhereAnOptionMustStand", {"-a1", "x", "f1", "f2"}, "a\n", "a\n", 1, "", kUsage},
    {"ListEndsBeforeAWord", {"-o", "1.1", "3.1", "f1", "f2"}, "a\n", "a\n", 1, "", kUsage},
    {"FillerMayBeADash", {"-a", "-e", "-", "-o", "1.2", "f1", "f2"}, "a\n", "b\n", 0,
     "-\n-\n", ""},
    // Opening the files.
    {"MissingFile1", {"nope", "f2"}, "", "", 1, "", "nope: No such file or directory\n"},
    {"BothMissing", {"no1", "no2"}, "", "", 1, "",
     "no1: No such file or directory\nno2: No such file or directory\n"},
    {"DirectoryAsFile2", {"f1", "."}, "a\n", "", 1, "", ".: Is a directory\n"},
    {"DashAsFile2IsAName", {"f1", "-"}, "a\n", "", 1, "", "-: No such file or directory\n"},
    {"File1FromStandardInput", {"-", "f2"}, "", "a 2\n", 0, "a 1 2\n", "", "a 1\n"},
    // Joins.
    {"OneToOne", {"f1", "f2"}, "a 1\nb 2\nd 4\n", "a x\nc y\nd z\n", 0, "a 1 x\nd 4 z\n", ""},
    {"OneToOneAllUnpaired", {"-a", "f1", "f2"}, "a 1\nb 2\nd 4\n", "a x\nc y\nd z\n", 0,
     "a 1 x\nb 2\nc y\nd 4 z\n", ""},
    {"ManyToMany", {"f1", "f2"}, "k a\nk b\nm c\n", "k 1\nk 2\nk 3\nm 4\nm 5\n", 0,
     "k a 1\nk a 2\nk a 3\nk b 1\nk b 2\nk b 3\nm c 4\nm c 5\n", ""},
    {"GroupsWithUnpairedOnBothSides", {"-a", "f1", "f2"}, "k a\nk b\n",
     "j 0\nk 1\nk 2\nz 9\n", 0, "j 0\nk a 1\nk a 2\nk b 1\nk b 2\nz 9\n", ""},
    {"UnpairedOfFile2Only", {"-a2", "f1", "f2"}, "a 1\nc 3\ne 5\n", "b 2\nc 33\nd 4\nf 6\n",
     0, "b 2\nc 3 33\nd 4\nf 6\n", ""},
    {"EmptyFieldsAndFiller", {"-t,", "-e", "NA", "f1", "f2"}, "a,,b\nc,d\n", "a,q,\nc,,\n",
     0, "a,NA,b,q,NA\nc,d,NA,NA\n", ""},
    {"EmptyKeyIsNotFilled", {"-t,", "-e", "NA", "f1", "f2"}, ",x\n", ",y\n", 0, ",x,y\n", ""},
    // An unpaired last line without a line feed still ends its output line, so that the
    // next output line is not run into it.
    {"UnpairedLastLineGetsLineFeed", {"-a", "f1", "f2"}, "a 1\nb 2", "a x\nc 3\n", 0,
     "a 1 x\nb 2\nc 3\n", ""},
    {"UnpairedLastLineOfFile2GetsLineFeed", {"-a2", "f1", "f2"}, "a 1\n", "a x\nc 3", 0,
     "a 1 x\nc 3\n", ""},
    {"NoJoinFieldFile2First", {"-j", "3", "-a", "f1", "f2"}, "a 1\nb 2\n", "a 3\nb 4\n", 0,
     "a 3\nb 4\na 1\nb 2\n", ""},
    {"RunsBecomeOneSeparator", {"-a", "f1", "f2"}, "  x \t  y  \n", "", 0, "x y\n", ""},
    {"JoinFieldsPerFile", {"-j", "2", "-j1", "3", "f1", "f2"}, "p q k r\n", "s k t\n", 0,
     "k p q r s t\n", ""},
    {"EmptyDelimiterSetSeparatesWithNul", {"-t", "-o", "1.1", "2.1", "f1", "f2"}, "a b\n",
     "a b\n", 0, std::string("a b\0a b\n", 8), ""},
    {"SignedOrder", {"-s", "f1", "f2"}, "\x80 1\na 2\n", "\x80 x\na y\n", 0,
     "\x80 1 x\na 2 y\n", ""},
    {"CarriageReturnStaysInLastField", {"f1", "f2"}, "a 1\r\n", "a 2\r\n", 0,
     "a 1\r 2\r\n", ""},
    {"ByteTwentySixIsOrdinary", {"f1", "f2"}, "a \x1a\nb 1\n", "a x\nb 2\n", 0,
     "a \x1a x\nb 1 2\n", ""},
    // Output field lists.
    {"ListChoosesFields", {"-o", "2.2", "1.3", "1.1", "f1", "f2"}, "a 1 p\n", "a x\n", 0,
     "x p a\n", ""},
    {"ListBeyondFields", {"-o", "1.3", "2.2", "-e", "-", "f1", "f2"}, "a 1\n", "a x\n", 0,
     "- x\n", ""},
    {"ListForUnpairedLines", {"-a", "-o", "1.1", "2.2", "-e", "-", "f1", "f2"},
     "a 1\nc 3\n", "b 2\nc 33\n", 0, "a -\n- 2\nc 33\n", ""},
    {"EmptyListGivesEmptyLines", {"-a", "-o", "f1", "f2"}, "a 1\nb 2\n", "a 3\n", 0,
     "\n\n", ""},
    {"ListSplitsOnlyAsFarAsNeeded", {"-j1", "3", "-o", "1.1", "2.2", "f1", "f2"},
     "k p z q\n", "z 9\n", 0, "k 9\n", ""},
    {"ListEntryNumbersAtTheEnds", {"-e", "E", "-o", "1.-2147483648", "2.99999999999", "1.1",
     "f1", "f2"}, "a\n", "a\n", 0, "E E a\n", ""},
    // No line is lost or written twice: a file-1 line without a key between two lines of
    // one key leaves the file-2 group to be joined once with each of them, and a NUL byte
    // ends a line's text but not the line.
    {"KeylessLineInsideAGroup", {"-a2", "f1", "f2"}, "k a\n\nk b\n", "k 1\nk 2\nz 9\n", 0,
     "k a 1\nk a 2\nk b 1\nk b 2\nz 9\n", ""},
    {"NulByteEndsTextNotLine", {"-a", "f1", "f2"}, std::string("a 1\0junk\nb 2\n", 13),
     "b 3\n", 0, "a 1\nb 2 3\n", ""},
    {"JoinFieldNumbersAtTheEnds", {"-a", "-j", "-2147483648", "f1", "f2"}, "a\n", "a\n", 0,
     "a\na\n", ""},
    {"LargestJoinFieldNumber", {"-a", "-j", "99999999999", "f1", "f2"}, "a\n", "a\n", 0,
     "a\na\n", ""},
    // The order check: the output stays as the loop writes it; each file out of order
    // is named once, at its first line out of order, and the status is 1.
    {"File1OutOfOrder", {"f1", "f2"}, "b 1\na 2\nc 3\na 4\n", "a x\nb y\nc z\n", 1,
     "b 1 y\nc 3 z\n", "matchup:  file 1 is not sorted on its join field: line 2\n"},
    {"File2OutOfOrder", {"-a2", "f1", "f2"}, "a 1\nc 3\n", "a x\nc z\nb y\n", 1,
     "a 1 x\nc 3 z\nb y\n", "matchup:  file 2 is not sorted on its join field: line 3\n"},
    {"BothOutOfOrder", {"f1", "f2"}, "b 1\na 2\n", "a x\nc y\nb z\n", 1, "",
     "matchup:  file 1 is not sorted on its join field: line 2\n"
     "matchup:  file 2 is not sorted on its join field: line 3\n"},
    {"KeylessLinesBetweenOrderedOnes", {"-j", "2", "f1", "f2"}, "x a\nonly\n\ny b\n",
     "p a\nq\nr b\n", 0, "a x p\nb y r\n", ""},
    {"EqualKeysAreInOrder", {"f1", "f2"}, "a 1\na 2\na 3\n", "a x\na y\n", 0,
     "a 1 x\na 1 y\na 2 x\na 2 y\na 3 x\na 3 y\n", ""},
    {"SignedOrderIsTheOrderChecked", {"-s", "f1", "f2"}, "\x80 1\na 2\n", "\x80 x\na y\n", 0,
     "\x80 1 x\na 2 y\n", ""},
    {"UnsignedOrderFindsSignedInputUnsorted", {"f1", "f2"}, "\x80 1\na 2\n",
     "\x80 x\na y\n", 1, "\x80 1 x\n",
     "matchup:  file 1 is not sorted on its join field: line 2\n"
     "matchup:  file 2 is not sorted on its join field: line 2\n"},
    {"SignedOrderFindsUnsignedInputUnsorted", {"-s", "f1", "f2"}, "a 1\n\x80 2\n",
     "a x\n\x80 y\n", 1, "a 1 x\n",
     "matchup:  file 1 is not sorted on its join field: line 2\n"
     "matchup:  file 2 is not sorted on its join field: line 2\n"},
    {"GroupReadAgainIsNotCheckedAgain", {"f1", "f2"}, "k a\nk b\nk c\nm d\n",
     "k 1\nk 2\nm 3\n", 0, "k a 1\nk a 2\nk b 1\nk b 2\nk c 1\nk c 2\nm d 3\n", ""},
    {"OutOfOrderLineAfterAGroup", {"-a2", "f1", "f2"}, "k a\nk b\n",
     "k 1\nk 2\nj 3\nz 4\n", 1, "k a 1\nk a 2\nk b 1\nk b 2\nj 3\nz 4\n",
     "matchup:  file 2 is not sorted on its join field: line 3\n"},
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class MatchupCli : public testing::TestWithParam<CliCase> {};

TEST_P(MatchupCli, StatusOutputMessages) {
  const CliCase& c = GetParam();
#ifdef _WIN32
  if ((c.file1 + c.file2 + c.input).find_first_of("\r\x1a") != std::string::npos) {
    GTEST_SKIP() << "Windows reads these bytes by the text rules: see MatchupTextMode";
  }
#endif
  TempDir dir;
  dir.write("f1", c.file1);
  dir.write("f2", c.file2);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.input = c.input;
  ProgramRun run = runProgram(MATCHUP_PATH, c.args, options);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, asWrittenInTextMode(c.out));
  EXPECT_EQ(run.err, asWrittenInTextMode(c.err));
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchupCli, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a shell command line in `dir` with MATCHUP set to the program.
ProgramRun shell(const TempDir& dir, const std::string& command) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram("/bin/sh", {"-c", "MATCHUP='" MATCHUP_PATH "'; " + command}, options);
}

TEST(MatchupCli, File2ThatCannotBePositioned) {
  SKIP_ON_WINDOWS("a shell pipeline");
  TempDir dir;
  dir.write("f1", "a 1\nb 2\n");
  ProgramRun run = shell(dir, "printf 'a x\\n' | \"$MATCHUP\" f1 /dev/stdin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "matchup:  Can't seek file 2: Illegal seek\n");
}

TEST(MatchupCli, File2AsFifo) {
#ifdef _WIN32
  GTEST_SKIP() << "not on Windows: a FIFO";
#else
  TempDir dir;
  dir.write("f1", "a 1\n");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ProgramRun run = shell(dir, "printf 'a x\\n' > fifo & \"$MATCHUP\" f1 fifo; s=$?; wait; exit $s");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "matchup:  Can't seek file 2: Illegal seek\n");
#endif
}

// A write failure is reported, whether it comes at the final flush of a short run or in
// the middle of a long one, which then stops at once.
TEST(MatchupCli, WriteFailureIsReported) {
  SKIP_ON_WINDOWS("/dev/full");
  std::string longGroup;
  for (int i = 0; i < 200000; ++i) longGroup += "k " + std::to_string(i) + "\n";
  const std::pair<std::string, std::string> inputs[] = {
      {"a 1\n", "a 2\n"},
      {"k a\nk b\n", longGroup},
  };
  for (const auto& [file1, file2] : inputs) {
    TempDir dir;
    dir.write("f1", file1);
    dir.write("f2", file2);
    RunOptions options;
    options.workingDirectory = dir.path();
    options.stdoutPath = "/dev/full";
    ProgramRun run = runProgram(MATCHUP_PATH, {"f1", "f2"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "matchup:  Can't write standard output: No space left on device\n");
  }
}

// A closed standard input as file 1 is reported, and file 2, which then gets the lowest
// free descriptor, is not mistaken for it.
TEST(MatchupCli, ClosedStandardInputAsFile1) {
  SKIP_ON_WINDOWS("a shell that closes standard input");
  TempDir dir;
  dir.write("f2", "a x\nb y\n");
  ProgramRun run = shell(dir, "\"$MATCHUP\" -a - f2 <&-");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "-: Bad file descriptor\n");
}

// A pipe closed early ends matchup by SIGPIPE, as for any well-behaved filter.
TEST(MatchupCli, ClosedPipeEndsTheRunQuietly) {
  SKIP_ON_WINDOWS("SIGPIPE and a shell pipeline");
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "k " + std::to_string(i) + "\n";
  dir.write("f1", "k a\n");
  dir.write("f2", lines);
  ProgramRun run = shell(dir, "(\"$MATCHUP\" f1 f2; echo $? >&2) | head -n 1");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "k a 0\n");
  EXPECT_EQ(run.err, "141\n");  // 128 + SIGPIPE, and no message
}

TEST(MatchupCli, ReadFailureOfStandardInput) {
  SKIP_ON_WINDOWS("a directory as standard input");
  TempDir dir;
  dir.write("f2", "a 1\n");
  RunOptions options;
  options.workingDirectory = dir.path();
  options.stdinPath = dir.path();
  ProgramRun run = runProgram(MATCHUP_PATH, {"-", "f2"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "-: Is a directory\n");
}

TEST(MatchupCli, OutOfMemoryOnAHugeLine) {
#ifdef MATCHUP_SANITIZED
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#endif
  SKIP_ON_WINDOWS("an address-space limit");
  TempDir dir;
  dir.write("f1", std::string(64 << 20, 'x') + "\n");
  dir.write("f2", "x\n");
  RunOptions options;
  options.workingDirectory = dir.path();
  options.addressSpaceLimit = 48ull << 20;
  ProgramRun run = runProgram(MATCHUP_PATH, {"f1", "f2"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "matchup:  out of memory!\n");
}

// The program against the in-memory model, through the command line.
TEST(MatchupCli, AgreesWithReferenceModel) {
  TempDir dir;
  std::mt19937 random(99);
  for (int round = 0; round < 150; ++round) {
    RandomJoin job = makeRandomJoin(random);
    dir.write("f1", job.file1Text());
    dir.write("f2", job.file2Text());
    std::vector<std::string> args = argumentsFor(job.options);
    args.insert(args.end(), {"f1", "f2"});
    RunOptions options;
    options.workingDirectory = dir.path();
    ProgramRun run = runProgram(MATCHUP_PATH, args, options);
    ASSERT_EQ(run.status, 0) << job.describe();
    ASSERT_EQ(run.out, asWrittenInTextMode(referenceJoin(job.file1, job.file2, job.options)))
        << "round " << round << "\n" << job.describe();
  }
}

}  // namespace
