// matchup given a raw command line where the program reads it as typed (Windows):
// apostrophes and quotes, response files and wildcards make the arguments. Elsewhere
// the shell makes them and these tests have nothing to check.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

#ifdef _WIN32
constexpr bool kTypedCommandLine = true;
#else
constexpr bool kTypedCommandLine = false;
#endif

const std::string kUsage =
    "Usage:  matchup [-an] [-e s] [-jn m] [-o n.m ...] [-tc] file1 file2\n";
const std::string kJoin = "a 1 x\nb 2 y\n";

// One directory for every case of a run.
const TempDir& fixtureDirectory() {
  static TempDir dir;
  static bool filled = [](const TempDir* made) {
    made->write("one.txt", "a 1\nb 2\n");
    made->write("two.txt", "a x\nb y\n");
    made->write("a.txt", "a 1\nb 2\n");
    made->write("b.txt", "a x\nb y\n");
    std::filesystem::create_directory(made->file("sub"));
    made->write("sub/two.txt", "a s\n");
    made->write("args.txt", "one.txt two.txt");
    made->write("empty.rsp", "");
    made->write("lines.rsp", "-e\r\n'x y'\r\n-o 1.1 2.5\r\n\r\none.txt\r\ntwo.txt\r\n");
    made->write("binary.rsp", std::string("one.txt\0two.txt\x1a junk\xff", 22));
    made->write("self.rsp", "one.txt @self.rsp");
    made->write("nest.rsp", "@args.txt");
    made->write("wild.rsp", "one.txt t*.txt");
    made->write("twx.txt", "a hidden\n");
#ifdef _WIN32
    ::SetFileAttributesA(made->file("twx.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
    return true;
  }(&dir);
  static_cast<void>(filled);
  return dir;
}

struct TypedCase {
  const char* name;
  std::string tail;  // the command line after the program's name
  int status;
  std::string out;
  std::string err;  // the whole of standard error, or its start when no line feed ends it
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

const TypedCase kCases[] = {
    {"ResponseFile", "@args.txt", 0, kJoin, ""},
    {"Wildcard", "one.txt t*.txt", 0, kJoin, ""},
    {"ApostrophesGroup", "-e 'x y' -o 1.1 2.5 one.txt two.txt", 0, "a x y\nb x y\n", ""},
    {"QuotesGroup", "-e \"x y\" -o 1.1 2.5 one.txt two.txt", 0, "a x y\nb x y\n", ""},
    {"EmptyQuotesAreAnArgument", "-e '' -o 1.1 2.5 1.2 one.txt two.txt", 0,
     "a  1\nb  2\n", ""},
    {"UnclosedQuoteRunsToTheEnd", "one.txt 'two.txt", 0, kJoin, ""},
    {"UnclosedQuoteTakesTheFileNames", "-e 'x one.txt two.txt", 1, "",
     "-e: No such file or directory\nx one.txt two.txt: No such file or directory\n"},
    {"BackslashIsNoEscape", "one.txt sub\\\"two.txt\"", 0, "a 1 s\n", ""},
    {"QuotedWildcardStays", "one.txt 't*.txt'", 1, "", "t*.txt: "},
    {"NoMatchStays", "one.txt z*.txt", 1, "", "z*.txt: "},
    {"DirectoryPartKept", "one.txt sub\\t*.txt", 0, "a 1 s\n", ""},
    {"DirectoryPartWithSlash", "one.txt sub/t?o.txt", 0, "a 1 s\n", ""},
    {"MatchesInByteOrder", "?.txt", 0, kJoin, ""},
    {"SetMatches", "[ab].txt", 0, kJoin, ""},
    {"NamesMatchInAnyCase", "ONE.TXT T*.TXT", 0, kJoin, ""},
    {"HiddenFileNotMatched", "one.txt tw*.txt", 0, kJoin, ""},
    {"MissingResponseFileStays", "@nope.txt two.txt", 1, "",
     "@nope.txt: No such file or directory\n"},
    {"QuotedAtSignIsAName", "'@args.txt' two.txt", 1, "",
     "@args.txt: No such file or directory\n"},
    {"EmptyResponseFile", "@empty.rsp one.txt @empty.rsp two.txt", 0, kJoin, ""},
    {"ResponseFileLines", "@lines.rsp", 0, "a x y\nb x y\n", ""},
    {"BinaryResponseFile", "@binary.rsp", 0, kJoin, ""},
    {"ResponseFileNamingItself", "@self.rsp", 1, "",
     "@self.rsp: No such file or directory\n"},
    {"ResponseFilesDoNotNest", "@nest.rsp two.txt", 1, "",
     "@args.txt: No such file or directory\n"},
    {"WildcardInResponseFile", "@wild.rsp", 0, kJoin, ""},
    {"ResponseFileThatIsADirectory", "@sub two.txt", 1, "", "@sub: "},
};

class MatchupTypedCommandLine : public testing::TestWithParam<TypedCase> {};

TEST_P(MatchupTypedCommandLine, StatusOutputMessages) {
  if (!kTypedCommandLine) GTEST_SKIP() << "Windows only: the command line as typed";
  const TypedCase& c = GetParam();
  RunOptions options;
  options.workingDirectory = fixtureDirectory().path();
  options.commandTail = c.tail;
  ProgramRun run = runProgram(MATCHUP_PATH, {}, options);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, asWrittenInTextMode(c.out));
  if (c.err.empty() || c.err.back() == '\n') {
    EXPECT_EQ(run.err, asWrittenInTextMode(c.err));
  } else {
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    EXPECT_NE(run.err.find('\n'), std::string::npos) << "one whole line";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchupTypedCommandLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A response file over the limit of what is read stops the run before any file is
// opened, with a message naming it.
TEST(MatchupTypedCommandLine, HugeResponseFile) {
  if (!kTypedCommandLine) GTEST_SKIP() << "Windows only: the command line as typed";
  TempDir dir;
  dir.write("huge.rsp", std::string((std::size_t{64} << 20) + 1, 'x'));
  RunOptions options;
  options.workingDirectory = dir.path();
  options.commandTail = "@huge.rsp";
  ProgramRun run = runProgram(MATCHUP_PATH, {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.substr(0, 11), "@huge.rsp: ");
}

// Thousands of matches all become arguments: more than two names after the options
// make a usage error (left as it stood, the pattern would be a file name).
TEST(MatchupTypedCommandLine, ThousandsOfMatches) {
  if (!kTypedCommandLine) GTEST_SKIP() << "Windows only: the command line as typed";
  TempDir dir;
  std::filesystem::create_directory(dir.file("many"));
  for (int i = 0; i < 2000; ++i) dir.write("many/m" + std::to_string(10000 + i), "");
  RunOptions options;
  options.workingDirectory = dir.path();
  options.commandTail = "-a many/m*";
  ProgramRun run = runProgram(MATCHUP_PATH, {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, asWrittenInTextMode(kUsage));
}

// Arguments given one by one reach matchup whole, whatever they hold: on Windows the
// test's runner quotes them by the rules above.
TEST(MatchupTypedCommandLine, ArgumentsArriveWhole) {
  TempDir dir;
  dir.write("f1", "a 1\n");
  dir.write("f2", "a x\n");
  const std::string filler = "it's \"*\" @f1 [x] \t?";
  RunOptions options;
  options.workingDirectory = dir.path();
  ProgramRun run = runProgram(MATCHUP_PATH, {"-e", filler, "-o", "2.5", "1.1", "f1", "f2"},
                              options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, asWrittenInTextMode(filler + " a\n"));
  EXPECT_EQ(run.err, "");
}

}  // namespace
