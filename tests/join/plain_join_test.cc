// The plain join against the general loop it stands in for: the same output byte for
// byte, the same outcome and the same lines out of order, on random files whose lines
// lie on either side of what makes a line plain (one separator between fields), with
// lengths around the 32- and 64-byte steps of the look at a line, keys in the first
// field or a later one, groups that cross buffer refills, lines out of order and output
// lists; sorted inputs also against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "join/merge_join.h"
#include "join/plain_join.h"
#include "platform/output_stream.h"
#include "tests/join/join_run.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/scan_kind_guard.h"
#include "tests/support/temp_dir.h"

namespace {

std::string pick(std::mt19937& random, const std::vector<std::string>& choices) {
  return choices[random() % choices.size()];
}

// A field of a length that puts the line's end and its separators around the steps of
// the look at a line.
std::string field(std::mt19937& random, bool runs) {
  static const std::size_t kLengths[] = {1,  2,  3,  7,  12, 20, 29,
                                         30, 31, 32, 33, 60, 64, 100};
  std::size_t length = kLengths[random() % std::size(kLengths)];
  if (!runs && random() % 6 == 0) length = 0;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
  if (random() % 16 == 0) text[0] = '\x90';
  return text;
}

// A line of `key` as its field `joinField`, and some other fields, most often plain:
// one separator between the fields; now and then another delimiter or two of them, and
// unless `keepKey`, a separator first or last, a NUL, no key or no fields at all.
std::string line(std::mt19937& random, const JoinOptions& options, const std::string& key,
                 int joinField, bool keepKey) {
  const char separator = options.delimiters[0];
  const char other = options.delimiters.size() > 1 ? options.delimiters[1] : separator;
  const bool plain = random() % 3 != 0;
  const bool changeKey = !plain && !keepKey;
  auto gap = [&]() -> std::string {
    if (plain) return std::string(1, separator);
    switch (random() % 4) {
      case 0:
        return std::string(1, other);
      case 1: {
        // A run, now and then one long enough to cross a block of 64 bytes.
        std::string run(random() % 4 == 0 ? 2 + random() % 80 : 2, separator);
        for (char& c : run) {
          if (random() % 3 == 0) c = other;
        }
        return run;
      }
      default:
        return std::string(1, separator);
    }
  };
  std::string text;
  if (changeKey && random() % 5 == 0) text += separator;
  for (int i = 0; i < joinField; ++i) text += field(random, options.runs) + gap();
  if (changeKey && joinField > 0 && random() % 6 == 0) {
    text.pop_back();  // the line ends before its key
    return text + "\n";
  }
  text += key;
  const int others = static_cast<int>(random() % 5);
  for (int i = 0; i < others; ++i) {
    text += gap();
    text += field(random, options.runs);
  }
  if (!plain && random() % 5 == 0) text += separator;
  if (changeKey && random() % 8 == 0) text[random() % text.size()] = '\0';
  if (changeKey && random() % 10 == 0)
    text = random() % 2 ? "" : std::string(2, separator);
  return text + "\n";
}

// Files of lines whose keys come in order from a small set (so that groups form on both
// sides), unless `keepOrder` a third of them then with two lines swapped and some
// lines whose key is changed; a last line without its line feed now and then.
RandomJoin makePlainJoin(std::mt19937& random, int lines, bool keepOrder) {
  RandomJoin job;
  JoinOptions& options = job.options;
  options.unpaired[0] = random() % 2;
  options.unpaired[1] = random() % 2;
  options.signedCompare = random() % 3 == 0;
  if (random() % 2 == 0) {
    options.runs = false;
    options.delimiters = pick(random, {",", ",;"});
    options.filler = pick(random, {"", "", "NA"});
  } else {
    options.filler = pick(random, {"", "NA"});
  }
  // Most often keyed on the first fields; now and then on a later one, in either file.
  for (int& join : options.joinField) join = random() % 3 == 0 ? 1 + random() % 2 : 0;
  // Now and then an output list, of fields on either side of the lines' last ones.
  if (random() % 3 == 0) {
    options.hasList = true;
    const int entries = static_cast<int>(random() % 5);
    for (int i = 0; i < entries; ++i) {
      options.list.emplace_back(1 + random() % 2, static_cast<int>(random() % 7) - 1);
    }
  }
  const std::vector<std::string> keys = {"a", "ab",   "b",    "k" + std::string(40, 'q'),
                                         "m", "\x80", "\xffz"};
  for (int f = 0; f < 2; ++f) {
    std::vector<std::string>* file = f == 0 ? &job.file1 : &job.file2;
    std::vector<std::string> chosen;
    const int count = static_cast<int>(random() % static_cast<unsigned>(lines + 1));
    for (int i = 0; i < count; ++i) chosen.push_back(keys[random() % keys.size()]);
    std::sort(chosen.begin(), chosen.end(),
              [&](const std::string& x, const std::string& y) {
                return referenceCompare(x, y, options.signedCompare) < 0;
              });
    for (const std::string& key : chosen) {
      file->push_back(line(random, options, key, options.joinField[f], keepOrder));
    }
    if (!keepOrder && file->size() >= 2 && random() % 3 == 0) {
      std::swap((*file)[random() % file->size()], (*file)[random() % file->size()]);
    }
    if (!file->empty() && file->back().size() > 1 && random() % 5 == 0) {
      file->back().pop_back();
    }
  }
  return job;
}

void expectSameAsTheSplitJoin(int rounds, int lines, bool keepOrder, unsigned seed) {
  TempDir dir;
  std::mt19937 random(seed);
  ScanKindGuard scanKindGuard;
  const std::vector<fields_internal::ScanKind> kinds = availableScanKinds();
  int sortedRounds = 0;
  for (int round = 0; round < rounds; ++round) {
    const RandomJoin job = makePlainJoin(random, lines, keepOrder);
    fields_internal::useScanKind(kinds[random() % kinds.size()]);
    // The usual buffers, or buffers small enough for lines and groups to cross their
    // edges.
    const std::size_t buffer = round % 3 == 0   ? 0
                               : round % 3 == 1 ? 1 + random() % 300
                                                : 4096;
    const JoinRun plain = runJoinLoop(plainJoin, job, dir, buffer);
    const JoinRun split = runJoinLoop(merge_join_internal::splitJoin, job, dir, buffer);
    const std::string where = "round " + std::to_string(round) + " buffer " +
                              std::to_string(buffer) + "\n" + job.describe();
    ASSERT_EQ(plain.out, split.out) << where;
    ASSERT_EQ(plain.result.outcome, split.result.outcome) << where;
    ASSERT_EQ(plain.result.unsortedLine[0], split.result.unsortedLine[0]) << where;
    ASSERT_EQ(plain.result.unsortedLine[1], split.result.unsortedLine[1]) << where;
    if (plain.result.unsortedLine[0] == 0 && plain.result.unsortedLine[1] == 0) {
      ++sortedRounds;
      ASSERT_EQ(plain.out, referenceJoin(job.file1, job.file2, job.options)) << where;
    }
  }
  // Both sorted and unsorted inputs were seen, or only sorted ones when asked.
  EXPECT_GT(sortedRounds, rounds / 5);
  if (!keepOrder) {
    EXPECT_LT(sortedRounds, rounds);
  }
}

TEST(PlainJoin, AgreesWithTheSplitJoin) {
  expectSameAsTheSplitJoin(3000, 12, false, 20270103);
}

// Groups of some hundred lines on both sides, read again across buffer refills.
TEST(PlainJoin, AgreesWithTheSplitJoinOnLargeGroups) {
  expectSameAsTheSplitJoin(60, 800, true, 7031);
}

// File 1's lines of a key after the first are joined with file 2's group as it was
// kept when the first was joined, and only with that group: here the return to the
// group of "a" (for the line "x", which has no key) leaves kept lines behind that are
// not those of the next group, "ab".
TEST(PlainJoin, JoinsEachGroupWithItsOwnKeptLines) {
  TempDir dir;
  RandomJoin job;
  job.options.unpaired[0] = job.options.unpaired[1] = true;
  job.options.joinField[0] = 2;
  job.options.delimiters = ",";
  job.options.runs = false;
  job.file1 = {"yy,,a\n",       "x\n",    "yy\n",       "yy,,ab\n",
               "yy,yy,ab,yy\n", ",x,b\n", "yy,x,b,yy\n"};
  job.file2 = {",,yy\n", "a,,,x\n", "ab,x\n", "b,x,yy,\n", "b\n"};
  const std::string expected = referenceJoin(job.file1, job.file2, job.options);
  ASSERT_NE(expected.find("ab,yy,yy,yy,x\n"), std::string::npos);
  for (const std::size_t buffer : {std::size_t{0}, std::size_t{7}, std::size_t{4096}}) {
    EXPECT_EQ(runJoinLoop(plainJoin, job, dir, buffer).out, expected) << buffer;
  }
}

// Lines whose fields lie in runs of blanks and tabs, written from their bytes, past the
// output buffer (so written a part at a time, with fields and runs across the parts'
// edges), joined and unpaired, keyed on the first field and on the second.
TEST(PlainJoin, WritesLinesOfRunsLongerThanTheOutputBuffer) {
  TempDir dir;
  std::string rest;
  for (int i = 0; rest.size() < 3 * platform::OutputStream::kBufferSize / 2; ++i) {
    rest += std::string(1 + i % 7, i % 3 == 0 ? '\t' : ' ');
    rest += std::string(1 + i % 23, static_cast<char>('a' + i % 26));
  }
  for (const int joinField : {0, 1}) {
    RandomJoin job;
    job.options.unpaired[0] = job.options.unpaired[1] = true;
    job.options.joinField[0] = job.options.joinField[1] = joinField;
    const std::string before = joinField == 0 ? "" : "  x\t ";
    // The key `key` after `before`, then the runs, then `end`.
    auto wide = [&](const char* key, const char* end) {
      std::string line = before;
      line.append(key).append(rest).append(end);
      return line;
    };
    job.file1 = {wide("a", " \n"), before + "b  c\td\n"};
    job.file2 = {wide("b ", "\n"), wide("c", "\t\n")};
    const std::string expected = referenceJoin(job.file1, job.file2, job.options);
    ASSERT_GT(expected.size(), 3 * platform::OutputStream::kBufferSize);
    for (const std::size_t buffer : {std::size_t{0}, std::size_t{4096}}) {
      EXPECT_EQ(runJoinLoop(plainJoin, job, dir, buffer).out, expected)
          << joinField << " " << buffer;
    }
  }
}

TEST(PlainJoin, FitsJoinsWithAJoinFieldInEachFile) {
  JoinSettings settings;
  EXPECT_TRUE(plainJoinFits(settings));
  OutputListEntry entry{1, 0};
  settings.outputList = &entry;
  settings.outputListCount = 1;
  EXPECT_TRUE(plainJoinFits(settings));
  settings.joinField[1] = 1;
  EXPECT_TRUE(plainJoinFits(settings));
  settings.joinField[0] = 5;
  EXPECT_TRUE(plainJoinFits(settings));
  settings.joinField[0] = -1;
  settings.joinField[1] = 0;
  EXPECT_FALSE(plainJoinFits(settings));
  settings.joinField[0] = 0;
  settings.joinField[1] = -1;
  EXPECT_FALSE(plainJoinFits(settings));
  settings.outputList = nullptr;  // the settings do not own it
}

}  // namespace
