// Extremes of one line: a line of 256 MiB, a line of a million fields, each in file 1
// and in file 2 (where its group is read again from the file), and lines too large for
// the memory the run may use.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Under the sanitizers every reallocation copies the whole block, so a line that grows
// in the library's linear steps costs time that grows with the square of its size;
// there the lines are smaller.
#ifdef MATCHUP_SANITIZED
constexpr std::size_t kLongLine = std::size_t{2} << 20;
constexpr std::size_t kLongLineReadAgain = std::size_t{1} << 20;
constexpr int kManyFields = 20000;
#else
constexpr std::size_t kLongLine = std::size_t{256} << 20;
constexpr std::size_t kLongLineReadAgain = std::size_t{32} << 20;
constexpr int kManyFields = 1000000;
#endif

// Compares the file at `path` with `expected` without reading it into one more string
// of the same size at once.
bool fileHolds(const std::string& path, const std::string& expected) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::vector<char> buffer(1 << 20);
  std::size_t at = 0;
  bool same = true;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    if (at + static_cast<std::size_t>(got) > expected.size() ||
        expected.compare(at, static_cast<std::size_t>(got), buffer.data(),
                         static_cast<std::size_t>(got)) != 0) {
      same = false;
      break;
    }
    at += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return same && at == expected.size();
}

struct ExtremeCase {
  const char* name;
  std::string file1, file2;
  std::string out;
};

// Runs matchup with `options` (the case's files f1 and f2 after them) in `dir`, under
// an address-space limit of `addressSpaceLimit` bytes (0 for none); with `outputToFile`
// the output goes to the file "out" there.
ProgramRun runCase(const TempDir& dir, const ExtremeCase& c,
                   std::vector<std::string> options,
                   unsigned long long addressSpaceLimit, bool outputToFile) {
  dir.write("f1", c.file1);
  dir.write("f2", c.file2);
  RunOptions run;
  run.workingDirectory = dir.path();
  if (outputToFile) run.stdoutPath = dir.file("out");
  run.addressSpaceLimit = addressSpaceLimit;
  options.insert(options.end(), {"f1", "f2"});
  return runProgram(MATCHUP_PATH, options, run);
}

// Joins the case's files (under an address-space limit of `addressSpaceLimit` bytes,
// 0 for none) and expects its output, status 0 and no message.
void expectJoined(const ExtremeCase& c, unsigned long long addressSpaceLimit) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  ProgramRun run = runCase(dir, c, {}, addressSpaceLimit, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fileHolds(dir.file("out"), c.out)) << "output differs";
  EXPECT_EQ(run.err, "");
}

TEST(Extremes, HugeLinesAndManyFieldsJoin) {
  const std::string longText(kLongLine, 'x');
  const std::string longTextReadAgain(kLongLineReadAgain, 'y');
  std::string manyFields;
  for (int i = 0; i < kManyFields; ++i) manyFields += i % 2 ? " f" : " g";
  const ExtremeCase cases[] = {
      {"LongLineInFile1", "k " + longText + "\n", "j 0\nk 1\nl 3\n",
       "k " + longText + " 1\n"},
      {"LongLineInAGroupOfFile2", "k a\nk b\n", "k 1\nk " + longTextReadAgain + "\nm 3\n",
       "k a 1\nk a " + longTextReadAgain + "\nk b 1\nk b " + longTextReadAgain + "\n"},
      {"ManyFieldsInFile1", "k" + manyFields + "\n", "k z\n", "k" + manyFields + " z\n"},
      {"ManyFieldsInAGroupOfFile2", "k a\nk b\n", "k" + manyFields + "\nk z\n",
       "k a" + manyFields + "\nk a z\nk b" + manyFields + "\nk b z\n"},
  };
  for (const ExtremeCase& c : cases) expectJoined(c, 0);
}

// The memory limit leaves room for the program but not for the line's text or its
// field array, whichever file it is in. The wide lines part their fields by blanks and
// tabs in turn; the output list names their last field, so all of them are split.
TEST(Extremes, LineTooLargeForMemoryEndsTheRun) {
#ifdef MATCHUP_SANITIZED
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#endif
  std::string wide = "k";
  for (int i = 0; i < 12000000; ++i) wide += i % 2 ? " f" : "\tf";
  const struct {
    ExtremeCase files;
    std::vector<std::string> options;
  } cases[] = {
      {{"LongLineInFile2", "k 1\n", "k " + std::string(64 << 20, 'x') + "\n", ""}, {"-a"}},
      {{"ManyFieldsInFile1", wide + "\n", "k 1\n", ""}, {"-a", "-o", "1.12000001"}},
      // What was written before the failure still comes out.
      {{"ManyFieldsInFile2", "k 1\n", "j 0\n" + wide + "\n", "j \n"},
       {"-a", "-o", "2.1", "2.12000001"}},
  };
  for (const auto& [c, options] : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProgramRun run = runCase(dir, c, options, 64ull << 20, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "matchup:  out of memory!\n");
  }
}

// A line of millions of fields one blank apart needs no field array: under the same
// limit it is joined and written whole, in file 1 and in a group of file 2.
TEST(Extremes, EvenlySpacedWideLineFitsInLittleMemory) {
#ifdef MATCHUP_SANITIZED
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#endif
  std::string fields;
  for (int i = 0; i < 12000000; ++i) fields += i % 2 ? " f" : " g";
  const ExtremeCase cases[] = {
      {"WideLineInFile1", "k" + fields + "\n", "k 1\n", "k" + fields + " 1\n"},
      {"WideLineInAGroupOfFile2", "k a\nk b\n", "k" + fields + "\nk z\n",
       "k a" + fields + "\nk a z\nk b" + fields + "\nk b z\n"},
  };
  for (const ExtremeCase& c : cases) expectJoined(c, 64ull << 20);
}

// Nor does a line of millions of fields in runs of blanks and tabs: its fields are
// written from its bytes, one blank apart.
TEST(Extremes, WideLineOfRunsFitsInLittleMemory) {
#ifdef MATCHUP_SANITIZED
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#endif
  std::string runs;
  std::string fields;
  for (int i = 0; i < 6000000; ++i) {
    runs += i % 2 ? " \t f" : "\tg";
    fields += i % 2 ? " f" : " g";
  }
  const ExtremeCase cases[] = {
      {"WideLineInFile1", "k" + runs + "  \n", "k 1\n", "k" + fields + " 1\n"},
      {"WideLineInAGroupOfFile2", "k a\nk b\n", "k" + runs + "\nk z\n",
       "k a" + fields + "\nk a z\nk b" + fields + "\nk b z\n"},
  };
  for (const ExtremeCase& c : cases) expectJoined(c, 64ull << 20);
}

}  // namespace
