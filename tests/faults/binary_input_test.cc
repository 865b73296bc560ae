// Random binary input to the three programs: every byte value, NUL bytes, byte 26, lone
// carriage returns, no final line feed, in amounts that cross the programs' buffers.
// Nothing crashes; the filters write what their plain reference models write and end
// with status 0; matchup ends with status 0 and no message, and where no line has a
// join field it writes every line as split, file 2's first, as the join's model does.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/models/reference_filters.h"
#include "tests/models/reference_join.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Bytes of every value, with the ones that steer the programs more often than chance.
std::string randomBytes(std::mt19937& random, std::size_t size, bool withEndMarker) {
  const std::string steering = std::string("\n\n\r \t,'\"`\\/*#$\0", 15);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned int pick = random() % 8;
    char c = pick < 5 ? static_cast<char>(random() % 256) : steering[random() % steering.size()];
    if (c == '\x1a' && !withEndMarker) c = 'z';
    bytes += c;
  }
  if (!bytes.empty() && bytes.back() == '\n') bytes.back() = 'y';  // no final line feed
  return bytes;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

const std::size_t kSizes[] = {0, 1, 2, 100, 5000, 200000};

TEST(BinaryInput, FiltersWriteWhatTheirModelsWrite) {
  std::mt19937 random(20261213);
  for (std::size_t size : kSizes) {
    for (bool withEndMarker : {false, true}) {
      const std::string input = randomBytes(random, size, withEndMarker);
      SCOPED_TRACE("size " + std::to_string(size) + (withEndMarker ? " with" : " without") +
                   " byte 26");
      RunOptions options;
      options.input = input;
      ProgramRun c = runProgram(CPROSE_PATH, {}, options);
      EXPECT_EQ(c.status, 0);
      EXPECT_TRUE(c.out == referenceCprose(input)) << "cprose differs from its model";
      EXPECT_EQ(c.err, "");
      ProgramRun sh = runProgram(SHPROSE_PATH, {}, options);
      EXPECT_EQ(sh.status, 0);
      EXPECT_TRUE(sh.out == referenceShprose(input)) << "shprose differs from its model";
      EXPECT_EQ(sh.err, "");
    }
  }
}

// One or two order messages, one for each file out of order.
const std::regex kOnlyOrderMessages(
    "(matchup:  file [12] is not sorted on its join field: line [1-9][0-9]*\n){1,2}");

TEST(BinaryInput, MatchupEndsNormallyWhateverTheBytes) {
  std::mt19937 random(7);
  const std::vector<std::vector<std::string>> optionSets = {
      {},
      {"-a"},
      {"-a", "-s", "-j", "2"},
      {"-a", "-t\x01,\xff"},
      {"-a", "-t"},
      {"-a", "-e", "E", "-o", "1.1", "2.3", "1.0", "2.x", "2.1"},
      {"-u", "-j1", "3", "-j2", "1"},
  };
  TempDir dir;
  for (std::size_t size : kSizes) {
    dir.write("f1", randomBytes(random, size, true));
    dir.write("f2", randomBytes(random, size / 2 + 1, true));
    for (const auto& options : optionSets) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"f1", "f2"});
      std::string shown;
      for (const std::string& arg : args) shown += " [" + arg + "]";
      SCOPED_TRACE("size " + std::to_string(size) + ":" + shown);
      RunOptions run;
      run.workingDirectory = dir.path();
      ProgramRun result = runProgram(MATCHUP_PATH, args, run);
      // Random bytes are seldom in order: the run then ends with the order message.
      if (result.status == 0) {
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(std::regex_match(result.err, kOnlyOrderMessages)) << result.err;
      }
    }
  }
}

TEST(BinaryInput, MatchupWritesEveryLineWhenNoneHasAJoinField) {
  std::mt19937 random(11);
  TempDir dir;
  for (std::size_t size : kSizes) {
    for (const char* delimiters : {"", ",\t"}) {
      const std::string text1 = randomBytes(random, size, true);
      const std::string text2 = randomBytes(random, size, true);
      dir.write("f1", text1);
      dir.write("f2", text2);
      JoinOptions options;
      options.unpaired[0] = options.unpaired[1] = true;
      options.joinField[0] = options.joinField[1] = -1;
      std::vector<std::string> args = {"-a", "-j", "0"};
      if (*delimiters != '\0') {
        options.delimiters = delimiters;
        options.runs = false;
        args.push_back(std::string("-t") + delimiters);
      }
      args.insert(args.end(), {"f1", "f2"});
      SCOPED_TRACE("size " + std::to_string(size) + (*delimiters != '\0' ? " with -t" : ""));
      RunOptions run;
      run.workingDirectory = dir.path();
      ProgramRun result = runProgram(MATCHUP_PATH, args, run);
      EXPECT_EQ(result.status, 0);
      EXPECT_TRUE(result.out == referenceJoin(linesOf(text1), linesOf(text2), options))
          << "differs from the model";
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
