// matchup on text files where the system's text files end lines in CR LF (Windows):
// carriage returns dropped, a byte 26 ending the input, groups of file 2 re-read from
// positions that count the file's bytes, and CR LF written. Elsewhere text files are
// plain bytes and these tests have nothing to check.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/stream_mode.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr bool kTextRules = platform::kTextFileMode == platform::StreamMode::TEXT;
constexpr const char* kPlainBytes = "Windows only: text files here are plain bytes";

struct TextCase {
  const char* name;
  std::vector<std::string> args;  // run in a directory holding f1 and f2
  std::string file1, file2;
  std::string out;  // standard output as the file holds it
  std::string input{};
};

const TextCase kCases[] = {
    {"CrLfLines", {"f1", "f2"}, "a 1\r\nb 2\r\n", "a x\r\nb y\r\n", "a 1 x\r\nb 2 y\r\n"},
    {"MixedLineEnds", {"-a", "f1", "f2"}, "a 1\nb 2\r\n", "a x\r\nc y\n",
     "a 1 x\r\nb 2\r\nc y\r\n"},
    {"EveryCarriageReturnDropped", {"f1", "f2"}, "a\r 1\r\r\n", "\ra x\r\n", "a 1 x\r\n"},
    {"MarkerEndsFile2", {"-a", "f1", "f2"}, "a 1\r\nc 3\r\n", "a x\r\n\x1a" "b y\r\n",
     "a 1 x\r\nc 3\r\n"},
    {"MarkerEndsFile1", {"-a", "f1", "f2"}, "a 1\r\n\x1a" "b 2\r\n", "b y\r\n",
     "a 1\r\nb y\r\n"},
    {"MarkerEndsStandardInput", {"-a", "-", "f2"}, "", "b y\r\n", "a 1\r\nb y\r\n",
     "a 1\r\n\x1a" "b 2\r\n"},
    {"MarkerInsideAGroup", {"f1", "f2"}, "k a\r\nk b\r\n", "k 1\r\nk 2\r\n\x1ak 3\r\n",
     "k a 1\r\nk a 2\r\nk b 1\r\nk b 2\r\n"},
    {"GroupsReReadOnCrLf", {"-a", "f1", "f2"}, "k a\r\nk b\r\nm c\r\n",
     "j 0\r\nk 1\r\nk 2\r\nm 3\r\nz 9\r\n",
     "j 0\r\nk a 1\r\nk a 2\r\nk b 1\r\nk b 2\r\nm c 3\r\nz 9\r\n"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class MatchupTextMode : public testing::TestWithParam<TextCase> {};

TEST_P(MatchupTextMode, StatusAndOutput) {
  if (!kTextRules) GTEST_SKIP() << kPlainBytes;
  const TextCase& c = GetParam();
  TempDir dir;
  dir.write("f1", c.file1);
  dir.write("f2", c.file2);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.input = c.input;
  ProgramRun run = runProgram(MATCHUP_PATH, c.args, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchupTextMode, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A group of file 2 far larger than the reader's buffer is read again from its first
// line, whose position counts the carriage returns dropped before it.
TEST(MatchupTextMode, LargeGroupReReadFromItsPosition) {
  if (!kTextRules) GTEST_SKIP() << kPlainBytes;
  TempDir dir;
  std::string file2 = "a 0\r\n";
  std::string joined;
  for (int i = 0; i < 40000; ++i) file2 += "k " + std::to_string(i) + "\r\n";
  for (const char* other : {"x", "y"}) {
    for (int i = 0; i < 40000; ++i) {
      joined += std::string("k ") + other + " " + std::to_string(i) + "\r\n";
    }
  }
  dir.write("f1", "k x\r\nk y\r\n");
  dir.write("f2", file2 + "\x1a" "k 40000\r\n");
  RunOptions options;
  options.workingDirectory = dir.path();
  ProgramRun run = runProgram(MATCHUP_PATH, {"f1", "f2"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out == joined) << "output of " << run.out.size() << " bytes, expected "
                                 << joined.size();
  EXPECT_EQ(run.err, "");
}

// The text of `lines` with most line feeds after a carriage return and stray carriage
// returns elsewhere, all of which the text rules drop.
std::string withCrLf(const std::vector<std::string>& lines, std::mt19937& random) {
  std::string text;
  for (const std::string& line : lines) {
    for (char c : line) {
      // Carriage returns anywhere are dropped, not only before a line feed.
      if (random() % 8 == 0) text += '\r';
      if (c == '\n' && random() % 4 != 0) text += '\r';
      text += c;
    }
  }
  return text;
}

// Random joins on files with CR LF and lone LF line ends, stray carriage returns, and
// a byte 26 after a random line, followed by lines that would break the order: the
// output is the model's join of the lines before the marker, written with CR LF.
TEST(MatchupTextMode, AgreesWithReferenceModel) {
  if (!kTextRules) GTEST_SKIP() << kPlainBytes;
  TempDir dir;
  std::mt19937 random(2626);
  for (int round = 0; round < 100; ++round) {
    RandomJoin job = makeRandomJoin(random);
    std::vector<std::string>* files[] = {&job.file1, &job.file2};
    std::string texts[2];
    for (int f = 0; f < 2; ++f) {
      std::vector<std::string>& lines = *files[f];
      texts[f] = withCrLf(lines, random);
      if (random() % 2 == 0) {
        std::size_t kept = random() % (lines.size() + 1);
        std::vector<std::string> after(lines.begin() + kept, lines.end());
        lines.resize(kept);
        texts[f] = withCrLf(lines, random) + "\x1a" + withCrLf(after, random) + "\x01 !\r\n";
      }
    }
    bool fromStandardInput = random() % 4 == 0;
    dir.write("f1", texts[0]);
    dir.write("f2", texts[1]);
    std::vector<std::string> args = argumentsFor(job.options);
    args.insert(args.end(), {fromStandardInput ? "-" : "f1", "f2"});
    RunOptions options;
    options.workingDirectory = dir.path();
    if (fromStandardInput) options.input = texts[0];
    ProgramRun run = runProgram(MATCHUP_PATH, args, options);
    ASSERT_EQ(run.status, 0) << job.describe();
    ASSERT_EQ(run.out,
              asWrittenInTextMode(referenceJoin(job.file1, job.file2, job.options)))
        << "round " << round << "\n" << job.describe();
  }
}

}  // namespace
