// The argument scan, the decimal reader and the split limits of matchup.
#include "join/command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "join/field_number.h"
#include "join/output_list.h"

namespace {

// The argument texts, kept alive as long as the settings that point into them.
struct Scanned {
  // Owns the bytes that argv points to, so it must not change once argv is filled.
  std::vector<std::string> args;
  std::vector<char*> argv;
  JoinSettings settings;
  ScanResult result;
};

// Returns the struct on the heap so that it never moves: a moved or copied short string may keep
// its bytes at another address, which would leave argv and the settings pointing at the old one.
std::unique_ptr<Scanned> scan(std::vector<std::string> args) {
  auto scanned = std::make_unique<Scanned>();
  scanned->args = std::move(args);
  // The program name goes in before any pointer is taken, because inserting at the front shifts
  // every string.
  scanned->args.insert(scanned->args.begin(), "matchup");
  for (std::string& arg : scanned->args) scanned->argv.push_back(arg.data());
  scanned->argv.push_back(nullptr);
  // The count comes from args and so leaves out the null pointer that ends argv.
  scanned->result = scanArguments(static_cast<int>(scanned->args.size()),
                                  scanned->argv.data(), &scanned->settings);
  return scanned;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

// Some rows fail only through what an option consumes. In "-e f1 f2" the filler takes f1 and
// leaves one file name; "-j1 f1 f2" fails the same way. In "-o 1.1 3.1 f1 f2" the text 3.1 is no
// list entry, so it ends the list and is then met where an option is expected.
const UsageCase kUsageErrors[] = {
    {"NoArguments", {}},
    {"OneArgument", {"f1"}},
    {"WordInOptionPosition", {"-a1", "x", "f1", "f2"}},
    {"ThirdByteOfA", {"-a3", "f1", "f2"}},
    {"ThirdByteOfJ", {"-j3", "4", "f1", "f2"}},
    {"UnknownLetter", {"-x", "f1", "f2"}},
    {"UpperCaseLetter", {"-A", "f1", "f2"}},
    {"LoneDash", {"-", "f1", "f2"}},
    {"DoubleDash", {"--", "f1", "f2"}},
    {"FillerEatsAFileName", {"-e", "f1", "f2"}},
    {"JoinFieldEatsAFileName", {"-j1", "f1", "f2"}},
    {"ListEndsAtWordInOptionPosition", {"-o", "1.1", "3.1", "f1", "f2"}},
    {"OptionAfterList", {"-o", "1.1", "-q", "f1", "f2"}},
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, IsAUsageError) {
  EXPECT_EQ(scan(GetParam().args)->result, ScanResult::USAGE_ERROR);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(ScanArguments, UsageTest, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanArguments, TwoArgumentsAreAlwaysFileNames) {
  auto scanned = scan({"-a", "b"});
  ASSERT_EQ(scanned->result, ScanResult::OK);
  JoinSettings& settings = scanned->settings;
  EXPECT_STREQ(settings.fileName[0], "-a");
  EXPECT_STREQ(settings.fileName[1], "b");
  EXPECT_FALSE(settings.printUnpaired[0]);
}

TEST(ScanArguments, OptionsAndWhatTheyIgnore) {
  // Bytes beyond what an option needs are ignored: -a12 acts as -a1, -sx as -s, and -e: still
  // takes its filler from the next argument, here a dash. By contrast, -t uses the text attached
  // to it. The value -3 for -j2 is no valid field number and is stored as -1.
  auto scanned = scan({"-a12", "-sx", "-e:", "-", "-t,:", "-j2", "-3", "f1", "f2"});
  ASSERT_EQ(scanned->result, ScanResult::OK);
  JoinSettings& settings = scanned->settings;
  EXPECT_TRUE(settings.printUnpaired[0]);
  EXPECT_FALSE(settings.printUnpaired[1]);
  EXPECT_EQ(settings.keyOrder, KeyOrder::SIGNED);
  EXPECT_STREQ(settings.emptyFiller, "-");
  EXPECT_STREQ(settings.delimiterSet, ",:");
  EXPECT_EQ(settings.fieldFlags & FIELD_RUNS, 0);
  EXPECT_EQ(settings.joinField[0], 0);
  EXPECT_EQ(settings.joinField[1], -1);
  EXPECT_EQ(settings.outputList, nullptr);
}

TEST(ScanArguments, LaterOptionsOverrideAndUnpairedFlagsAddUp) {
  // "-j 2" sets index 1 for both files, then "-j1 3" changes only file 1 to index 2. The -t has
  // nothing attached and does not take f1, which remains a file name.
  auto scanned =
      scan({"-j", "2", "-j1", "3", "-a2", "-a1", "-s", "-u", "-t", "f1", "f2"});
  ASSERT_EQ(scanned->result, ScanResult::OK);
  JoinSettings& settings = scanned->settings;
  EXPECT_EQ(settings.joinField[0], 2);
  EXPECT_EQ(settings.joinField[1], 1);
  EXPECT_TRUE(settings.printUnpaired[0] && settings.printUnpaired[1]);
  EXPECT_EQ(settings.keyOrder, KeyOrder::UNSIGNED);
  EXPECT_STREQ(settings.delimiterSet, "");
  EXPECT_EQ(settings.separator(), '\0');
}

TEST(ScanArguments, JoinFieldNumbersAtTheEndsOfTheRange) {
  // A field number is stored less one, and any number below 1 as -1. The smallest 32-bit value
  // must therefore not be decremented, which would overflow. 99999999999 is first limited to
  // 2147483647 and then gives 2147483646.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"1", 0},
      {"0", -1},
      {"abc", -1},
      {"-2147483648", -1},
      {"2147483647", 2147483646},
      {"99999999999", 2147483646},
      {" \t+7x", 6},
      {"-1", -1},
  };
  for (const auto& [text, index] : cases) {
    auto scanned = scan({"-j", text, "f1", "f2"});
    ASSERT_EQ(scanned->result, ScanResult::OK);
    JoinSettings& settings = scanned->settings;
    EXPECT_EQ(settings.joinField[0], index) << text;
  }
}

TEST(ReadDecimal, ReadsLikeTheCommandLineDoes) {
  // Leading white space and one sign are accepted, reading stops at the first byte that is no
  // digit, no digits at all give 0, and values out of range are limited to the nearest end.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"", 0},
      {"x", 0},
      {"  12", 12},
      {"\n\v\f\r-5", -5},
      {"+", 0},
      {"-", 0},
      {"12ab", 12},
      {"2147483648", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"\xb9", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(readDecimal(text), value) << text;
}

TEST(OutputList, EntriesEndAtTheFirstOtherArgument) {
  auto scanned =
      scan({"-o", "1.3", "2.10x", "1.", "1.0", "2.-2147483648", "-a", "f1", "f2"});
  ASSERT_EQ(scanned->result, ScanResult::OK);
  JoinSettings& settings = scanned->settings;
  ASSERT_EQ(settings.outputListCount, 5);
  // Entries follow the number rules of -j: "2.10x" gives file 2, index 9, and a missing, zero or
  // negative number gives -1. The -a ends the list and is then scanned as an option, as the last
  // check shows.
  const OutputListEntry expected[] = {{1, 2}, {2, 9}, {1, -1}, {1, -1}, {2, -1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(settings.outputList[i].fileNumber, expected[i].fileNumber);
    EXPECT_EQ(settings.outputList[i].fieldIndex, expected[i].fieldIndex);
  }
  EXPECT_TRUE(settings.printUnpaired[0]);
}

TEST(OutputList, ShapesOfTheList) {
  struct Case {
    const char* shape;
    std::vector<std::string> args;
    std::vector<OutputListEntry> list;
    const char* file1;
  };
  // The list never takes the last two arguments, even if they look like entries: in "-o 1.1 1.2
  // f2" the text 1.2 is the first file name.
  const Case cases[] = {
      {"directly before the file names: an empty list", {"-o", "f1", "f2"}, {}, "f1"},
      {"the last two arguments are the file names",
       {"-o", "1.1", "1.2", "f2"},
       {{1, 0}},
       "1.2"},
      {"a later -o replaces the list",
       {"-o", "1.1", "-ox", "2.2", "f1", "f2"},
       {{2, 1}},
       "f1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto scanned = scan(c.args);
    ASSERT_EQ(scanned->result, ScanResult::OK);
    JoinSettings& settings = scanned->settings;
    // An empty list still has a pointer, which tells it from a command line without -o, where
    // outputList stays null.
    EXPECT_NE(settings.outputList, nullptr);
    ASSERT_EQ(settings.outputListCount, static_cast<int>(c.list.size()));
    for (std::size_t i = 0; i < c.list.size(); ++i) {
      EXPECT_EQ(settings.outputList[i].fileNumber, c.list[i].fileNumber);
      EXPECT_EQ(settings.outputList[i].fieldIndex, c.list[i].fieldIndex);
    }
    EXPECT_STREQ(settings.fileName[0], c.file1);
  }
}

TEST(SplitLimits, FromListAndJoinFields) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t limit1, limit2;
  };
  // A limit is the highest field number among the file's list entries and its join field, but 0 if
  // the list names no field of that file. So "-j 5 -o 1.1" gives 5 for file 1 and 0 for file 2,
  // although both join on field 5. The messages below print two arguments, so each row needs at
  // least two.
  const Case cases[] = {
      {{"f1", "f2"}, 0, 0},
      {{"-o", "f1", "f2"}, 0, 0},
      {{"-o", "1.2", "2.3", "1.1", "f1", "f2"}, 2, 3},
      {{"-j1", "3", "-o", "1.1", "2.2", "f1", "f2"}, 3, 2},
      {{"-j", "5", "-o", "1.1", "f1", "f2"}, 5, 0},
      {{"-j", "0", "-o", "1.1", "2.0", "f1", "f2"}, 1, 0},
      {{"-o", "2.2147483647", "f1", "f2"}, 0, 2147483647u},
  };
  for (const Case& c : cases) {
    auto scanned = scan(c.args);
    ASSERT_EQ(scanned->result, ScanResult::OK);
    JoinSettings& settings = scanned->settings;
    // Runs after the whole scan, since a later -j or -o can still change the values it draws on.
    computeSplitLimits(&settings);
    EXPECT_EQ(settings.splitLimit[0], c.limit1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(settings.splitLimit[1], c.limit2) << c.args[0] << " " << c.args[1];
  }
}

}  // namespace
