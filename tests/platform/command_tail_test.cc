// The words of a raw command line, over a file system held in memory: grouping,
// response files, wildcards, their order and their limits.
#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::CommandFiles;
using platform::DirectoryEntry;
using platform::kCommandTextLimit;
using platform::ReadOutcome;

// Keeps its files in maps that a test fills directly. readFile looks in hugeFiles, then
// failingFiles, then files, so a name in an earlier map hides the same name in a later one.
class FakeFiles : public CommandFiles {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::size_t> hugeFiles;  // name to size, with no bytes kept
  std::map<std::string, int> failingFiles;       // opened, but reading gives the error
  std::map<std::string, std::vector<DirectoryEntry>> directories;
  bool ignoreCase = false;

  ReadOutcome readFile(const std::string& name, std::size_t limit, std::string* text,
                       int* error) override {
    if (auto huge = hugeFiles.find(name); huge != hugeFiles.end()) {
      // No bytes are kept for such a file, so one that fits the limit gives UNREADABLE and never
      // READ.
      return huge->second > limit ? ReadOutcome::TOO_LARGE : ReadOutcome::UNREADABLE;
    }
    if (auto failing = failingFiles.find(name); failing != failingFiles.end()) {
      *error = failing->second;
      return ReadOutcome::FAILED;
    }
    auto file = files.find(name);
    if (file == files.end()) return ReadOutcome::UNREADABLE;
    // A file of exactly the limit is still read. A refused file leaves *text as it was.
    if (file->second.size() > limit) return ReadOutcome::TOO_LARGE;
    *text = file->second;
    return ReadOutcome::READ;
  }

  bool listDirectory(const std::string& directory,
                     std::vector<DirectoryEntry>* entries) override {
    // The key is the directory part just as the pattern spells it, separator included: empty for
    // t*.txt, sub/ for sub/tw* and c: for c:*.txt. Nothing is normalized here, so each spelling
    // needs its own entry.
    auto found = directories.find(directory);
    if (found == directories.end()) return false;
    *entries = found->second;
    return true;
  }

  bool namesIgnoreCase() const override { return ignoreCase; }
};

FakeFiles makeFiles() {
  FakeFiles fs;
  // binary.rsp needs its length of 11 spelled out, because a plain literal would end at the first
  // NUL. Its row in kCases expects a NUL to act as a blank: it parts a from b, and inside quotes
  // it becomes a space.
  fs.files = {
      {"args.txt", "one.txt two.txt\n"},
      {"my args", "one.txt"},
      {"empty.rsp", ""},
      {"lines.rsp", "-e\r\n'x y'\r\n\r\none.txt\ttwo.txt\r\n"},
      {"across.rsp", "'a\r\nb'"},
      {"unclosed.rsp", "a 'b c\n"},
      {"marker.rsp", "a\x1a b"},
      {"binary.rsp", std::string("a\0b\x01\xff 'c\0d'", 11)},
      {"nest.rsp", "@args.txt x"},
      {"self.rsp", "x @self.rsp"},
      {"wild.rsp", "t*.txt 't*'"},
  };
  // One byte over the limit is the smallest size that readFile refuses.
  fs.hugeFiles = {{"huge.rsp", kCommandTextLimit + 1}};
  fs.failingFiles = {{"bad.rsp", EIO}};
  // In the order a system might list them, which is no order.
  fs.directories[""] = {{"two.txt"},    {"."},     {".."},        {"one.txt"},
                        {"B.txt"},      {"a.txt"}, {"\xe9.txt"},  {"_.txt"},
                        {"[x].txt"},    {"x.txt"}, {"three.txt"}, {"secret.txt", true},
                        {".hid", true}, {"sub"}};
  fs.directories["sub/"] = {{"two.txt"}, {"twin.txt"}, {"."}, {".."}, {"one.txt"}};
  fs.directories["sub\\"] = fs.directories["sub/"];
  fs.directories["c:"] = {{"c.txt"}};
  return fs;
}

// When error is not 0, words holds what was made before the failure and failedWord the word that
// caused it: a @bad.rsp leaves a and names @bad.rsp.
struct TailCase {
  const char* name;
  std::string tail;
  std::vector<std::string> words;
  int error = 0;
  std::string failedWord{};  // none
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

// All rows run over the files of makeFiles. A response file or a pattern is replaced in place by
// its words, and a word that finds nothing stays, without its quotes. Quotes only switch grouping,
// so a'b c'"d"e f goes on to the first unquoted blank and gives ab cde, then f. In [[]x].txt the
// set is [[] and the rest is plain text, which finds [x].txt. The row with 20000 stars needs names
// of 31 bytes or more, which the listing lacks; a matcher that tried every way to share a name
// among the stars would hardly finish.
const TailCase kCases[] = {
    // Words and quotes.
    {"Nothing", "", {}},
    {"OnlyWhiteSpace", " \t\r\n\v\f", {}},
    {"WordsAtWhiteSpace", "  a  b\tc\n", {"a", "b", "c"}},
    {"ApostrophesGroup", "-e 'x y' -o", {"-e", "x y", "-o"}},
    {"QuotesGroup", "\"x  y\" z", {"x  y", "z"}},
    {"EachQuoteHoldsTheOther", "'say \"hi\"' \"it's\"", {"say \"hi\"", "it's"}},
    {"GroupsAndTextMakeOneWord", "a'b c'\"d\"e f", {"ab cde", "f"}},
    {"EmptyQuotesAreEmptyWords", "'' \"\" x''", {"", "", "x"}},
    {"UnclosedQuoteRunsToTheEnd", "a 'b c  d", {"a", "b c  d"}},
    {"UnclosedQuoteAtTheEnd", "a \"", {"a", ""}},
    {"BackslashIsOrdinary", "a\\\"b c\" d\\", {"a\\b c", "d\\"}},
    // Response files.
    {"ResponseFile", "@args.txt", {"one.txt", "two.txt"}},
    {"ResponseFileAmongWords", "x @args.txt y", {"x", "one.txt", "two.txt", "y"}},
    {"ResponseFileNameQuoted", "@'my args' z", {"one.txt", "z"}},
    {"QuotedAtSignIsText", "'@args.txt' \"@\"args.txt", {"@args.txt", "@args.txt"}},
    {"MissingResponseFileStays", "@nope x", {"@nope", "x"}},
    {"LoneAtSignStays", "@ x", {"@", "x"}},
    {"EmptyResponseFileGivesNoWords", "a @empty.rsp b", {"a", "b"}},
    {"ResponseFileLines", "@lines.rsp", {"-e", "x y", "one.txt", "two.txt"}},
    {"QuoteAcrossLinesOfAResponseFile", "@across.rsp", {"a\nb"}},
    {"UnclosedQuoteEndsWithItsFile", "@unclosed.rsp d", {"a", "b c\n", "d"}},
    {"ByteTwentySixEndsAResponseFile", "@marker.rsp z", {"a", "z"}},
    {"BinaryResponseFile", "@binary.rsp", {"a", "b\x01\xff", "c d"}},
    {"ResponseFilesDoNotNest", "@nest.rsp", {"@args.txt", "x"}},
    {"ResponseFileNamingItself", "@self.rsp", {"x", "@self.rsp"}},
    {"WildcardsInAResponseFile", "@wild.rsp", {"three.txt", "two.txt", "t*"}},
    {"ResponseFileReadFails", "a @bad.rsp", {"a"}, EIO, "@bad.rsp"},
    {"ResponseFileTooLarge", "@huge.rsp", {}, E2BIG, "@huge.rsp"},
    {"AtWordIsNoPattern", "@t*.txt", {"@t*.txt"}},
    // Wildcards.
    {"Star", "t*.txt", {"three.txt", "two.txt"}},
    {"QuestionMarkInByteOrder", "?.txt", {"B.txt", "_.txt", "a.txt", "x.txt", "\xe9.txt"}},
    {"Set", "[ot]*", {"one.txt", "three.txt", "two.txt"}},
    {"Range", "[a-c].txt", {"a.txt"}},
    {"NegatedSet", "[!a-z_].txt", {"B.txt", "\xe9.txt"}},
    {"NegatedSetWithCaret", "[^a-z_].txt", {"B.txt", "\xe9.txt"}},
    {"BracketFirstInASet", "[]x].txt", {"x.txt"}},
    {"BracketOpenedInASet", "[[]x].txt", {"[x].txt"}},
    {"UnclosedBracketIsText", "[x", {"[x"}},
    {"NoMatchStays", "z*.txt", {"z*.txt"}},
    {"QuotedWildcardIsText", "'t*.txt' \"t\"?.txt", {"t*.txt", "t?.txt"}},
    {"QuotedStarUnquotedQuestion", "'*'?", {"*?"}},
    {"UnquotedStarBesideQuotes", "'t'*'.txt'", {"three.txt", "two.txt"}},
    {"HiddenNamesAndDotsNeverMatch", "*",
     {"B.txt", "[x].txt", "_.txt", "a.txt", "one.txt", "sub", "three.txt", "two.txt",
      "x.txt", "\xe9.txt"}},
    {"DotPatternFindsNoHiddenName", ".*", {".*"}},
    {"DirectoryPartKeptAsWritten", "sub/tw*", {"sub/twin.txt", "sub/two.txt"}},
    {"BackslashSeparatesDirectory", "sub\\t*.txt", {"sub\\twin.txt", "sub\\two.txt"}},
    {"QuotedDirectoryPart", "'sub/'t*.txt", {"sub/twin.txt", "sub/two.txt"}},
    {"DriveDirectory", "c:*.txt", {"c:c.txt"}},
    {"WildcardOnlyInDirectoryPart", "s*/one.txt", {"s*/one.txt"}},
    {"DirectoryThatCannotBeListed", "nowhere/*", {"nowhere/*"}},
    {"NamesMatchWithCase", "b.*", {"b.*"}},
    {"LongPatternAgainstShortNames", std::string(20000, '*') + "?" + std::string(30, '?'),
     {std::string(20000, '*') + "?" + std::string(30, '?')}},
    {"PartTooLongForAPattern", std::string(40000, '*'), {std::string(40000, '*')}},
};

// Serves only the TEST_P below. The plain TESTs of the same name do not derive from it, and the
// table's tests run under Cases/CommandTail, so the two groups stay apart.
class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, Words) {
  const TailCase& c = GetParam();
  FakeFiles fs = makeFiles();
  std::vector<std::string> words;
  std::string failedWord{};  // none
  EXPECT_EQ(platform::splitCommandTail(c.tail, fs, &words, &failedWord), c.error);
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(failedWord, c.failedWord);
}

// The row names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, CommandTail, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without `error` the split itself is expected to succeed; with it, the result is handed back for
// the caller to check, and the words made before a failure are still returned.
std::vector<std::string> split(const std::string& tail, FakeFiles& fs,
                               int* error = nullptr) {
  std::vector<std::string> words;
  std::string failedWord{};  // none
  int result = platform::splitCommandTail(tail, fs, &words, &failedWord);
  if (error != nullptr) {
    *error = result;
  } else {
    EXPECT_EQ(result, 0) << "at " << failedWord;
  }
  return words;
}

// Where the system takes names regardless of case, so does a pattern, in ranges too;
// the order is still that of the bytes.
TEST(CommandTail, NamesIgnoringCase) {
  FakeFiles fs = makeFiles();
  fs.ignoreCase = true;
  // The five words give 1, 1, 2, 4 and 1 results. [!A].TXT leaves out a.txt because case is
  // ignored in negated sets too, and ONE.TXT has no wildcard, so it keeps its own spelling
  // although one.txt is listed.
  EXPECT_EQ(split("b.* T?O.TXT [A-B].txt [!A].TXT ONE.TXT", fs),
            (std::vector<std::string>{"B.txt", "two.txt", "B.txt", "a.txt", "B.txt",
                                      "_.txt", "x.txt", "\xe9.txt", "ONE.TXT"}));
}

// Thousands of matches, listed in a shuffled order, come out whole in byte order.
TEST(CommandTail, ThousandsOfMatchesInByteOrder) {
  FakeFiles fs;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "m";
    // 5003 is prime and does not divide 7919, so the 5000 names all differ while their order jumps
    // about: m0, m2916, m829 and so on.
    names.push_back(name.append(std::to_string(i * 7919 % 5003)));
  }
  std::vector<DirectoryEntry>& listing = fs.directories["many/"];
  for (const std::string& name : names) listing.push_back({name});
  // This name does not match m*, so its absence from the result shows that the listing was
  // filtered.
  listing.push_back({"other"});
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back("many/" + name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(split("many/m*", fs), expected);
}

// The response files read and the words made count against one limit, so that files
// named again and again, or full of blanks, cannot make the work endless.
TEST(CommandTail, LimitOnWhatIsReadAndMade) {
  FakeFiles fs;
  fs.files["big"] = std::string(10 << 20, 'x');
  fs.files["blank"] = std::string(10 << 20, ' ');
  int error;
  // Each file counts 10 MiB as read and 10 MiB as a word made, so three come to 60 MiB and leave
  // their words, and the fourth goes over.
  std::vector<std::string> words = split("@big @big @big @big", fs, &error);
  EXPECT_EQ(error, E2BIG);
  EXPECT_EQ(words.size(), 3u);
  // Blanks make no words, so here the reading alone, 70 MiB in all, has to reach the limit.
  split("@blank @blank @blank @blank @blank @blank @blank", fs, &error);
  EXPECT_EQ(error, E2BIG);
  // The names match *n and are each a little over 1 MiB, so the words made from a single pattern
  // pass the limit with no response file read.
  std::vector<DirectoryEntry>& listing = fs.directories[""];
  for (int i = 0; i < 70; ++i) {
    listing.push_back({std::to_string(i) + std::string(1 << 20, 'n')});
  }
  std::string failedWord{};  // none
  words.clear();
  EXPECT_EQ(platform::splitCommandTail("a *n", fs, &words, &failedWord), E2BIG);
  EXPECT_EQ(failedWord, "*n");
}

// Any list of words, each quoted, comes back as it was, from the command line and from
// a response file alike, whatever the words hold.
TEST(CommandTail, QuotedWordsComeBack) {
  // These are the bytes that mean something to the splitter, with a few that do not. A carriage
  // return must stay out: a response file drops it even inside quotes, as across.rsp shows, so the
  // word would not come back the same.
  const std::string alphabet = "ab '\"\t\n*?[]!@\\/:\x1a\xff";
  std::mt19937 random(14);
  for (int round = 0; round < 500; ++round) {
    // The list may be empty, and so may a word, which is then written as two apostrophes.
    std::vector<std::string> words(random() % 6);
    std::string tail;
    for (std::string& word : words) {
      for (int n = static_cast<int>(random() % 5); n > 0; --n) word += alphabet[random() % alphabet.size()];
      // Apostrophes quote all but an apostrophe, which quotes stand around.
      std::string quoted = "'";
      for (char c : word) {
        // The apostrophe closes the group, stands between double quotes and opens a new group:
        // it's becomes 'it'"'"'s', which is still one word as no blank lies between the parts.
        quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
      }
      tail += quoted + "'" + std::string(1 + random() % 2, random() % 2 ? ' ' : '\t');
    }
    // With names to find in the listing, a star that lost its quoting could turn into file names
    // and show up as a difference.
    FakeFiles fs = makeFiles();
    EXPECT_EQ(split(tail, fs), words) << tail;
    // In a file, a byte 26 ends the text.
    if (tail.find('\x1a') == std::string::npos) {
      fs.files["r"] = tail;
      EXPECT_EQ(split("@r", fs), words) << tail;
    }
  }
}

// A plain recursive matcher of stars, question marks and ordinary bytes.
bool referenceMatch(const std::string& pattern, std::size_t p, const std::string& name,
                    std::size_t n) {
  if (p == pattern.size()) return n == name.size();
  if (pattern[p] == '*') {
    // The star takes nothing first, then one byte more each time, up to the whole rest of the
    // name. For a*b and aab it fails with nothing taken, then takes the second a and matches b.
    // The work grows quickly with the number of stars, so this suits only short patterns like the
    // ones below.
    for (std::size_t k = n; k <= name.size(); ++k) {
      if (referenceMatch(pattern, p + 1, name, k)) return true;
    }
    return false;
  }
  // Pattern is left but the name is used up. This must come before name[n] is compared, and after
  // the star, which may still match nothing.
  if (n == name.size()) return false;
  return (pattern[p] == '?' || pattern[p] == name[n]) &&
         referenceMatch(pattern, p + 1, name, n + 1);
}

// Random patterns over random names pick what the plain matcher picks, in byte order,
// or stay as they are when it picks nothing.
TEST(CommandTail, MatchesAgreeWithPlainMatcher) {
  std::mt19937 random(1414);
  for (int round = 0; round < 2000; ++round) {
    FakeFiles fs;
    std::vector<std::string> names;
    for (int i = static_cast<int>(random() % 12); i > 0; --i) {
      std::string name;
      for (int n = static_cast<int>(random() % 6); n > 0; --n) name += "ab.\xe1"[random() % 4];
      // The dot names are left out because the splitter never matches them, while the plain
      // matcher would.
      if (name.empty() || name == "." || name == "..") continue;
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      fs.directories[""].push_back({name});
    }
    fs.directories[""];  // listed even when empty
    std::string pattern;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) pattern += "ab.\xe1*?"[random() % 6];
    // An empty command line has no words at all, so there would be nothing to compare.
    if (pattern.empty()) continue;
    std::vector<std::string> expected;
    for (const std::string& name : names) {
      if (referenceMatch(pattern, 0, name, 0)) expected.push_back(name);
    }
    bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    // Strings compare as unsigned bytes, so \xe1 sorts after the letters, as the splitter's order
    // requires.
    std::sort(expected.begin(), expected.end());
    if (expected.empty() || !wildcard) expected = {pattern};
    EXPECT_EQ(split(pattern, fs), expected) << "pattern " << pattern;
  }
}

// `tail` starts right after the program name, with the blank that follows it kept. A name that
// opens with a double quote runs to the closing one, so "quoted"rest x leaves rest x, and with no
// closing quote nothing is left.
struct ProgramNameCase {
  const char* line;
  const char* tail;
};

TEST(CommandTail, TailAfterTheProgramName) {
  const ProgramNameCase cases[] = {
      {"matchup a b", " a b"},
      {"matchup\ta", "\ta"},
      {"\"C:\\my tools\\matchup.exe\" a 'b c'", " a 'b c'"},
      {"\"quoted\"rest x", "rest x"},
      {"\"never closed a b", ""},
      {"matchup", ""},
      {"", ""},
  };
  for (const ProgramNameCase& c : cases) {
    EXPECT_EQ(platform::commandTail(c.line), c.tail) << c.line;
  }
}

}  // namespace
