// The merge join against the plain in-memory model, on many small random inputs whose
// tiny key alphabet makes groups on both sides common.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "join/merge_join.h"
#include "join/output_list.h"
#include "tests/join/join_run.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/scan_kind_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// mergeJoin() over the job's files, which it must read to the end. The unsorted lines
// it found are in `result`.
JoinRun runMergeJoin(const RandomJoin& job, const TempDir& dir,
                     std::size_t bufferSize = 0) {
  JoinRun run = runJoinLoop(mergeJoin, job, dir, bufferSize);
  EXPECT_EQ(run.result.outcome, JoinOutcome::COMPLETE);
  return run;
}

TEST(MergeJoin, AgreesWithReferenceModel) {
  TempDir dir;
  std::mt19937 random(20261213);
  ScanKindGuard scanKindGuard;
  const std::vector<fields_internal::ScanKind> kinds = availableScanKinds();
  for (int round = 0; round < 3000; ++round) {
    RandomJoin job = makeRandomJoin(random);
    fields_internal::useScanKind(kinds[random() % kinds.size()]);
    std::string expected = referenceJoin(job.file1, job.file2, job.options);
    // The usual buffers, or buffers small enough for lines to cross their edges.
    const std::size_t buffer = round % 3 == 0   ? 0
                               : round % 3 == 1 ? 1 + random() % 200
                                                : 4096;
    JoinRun actual = runMergeJoin(job, dir, buffer);
    ASSERT_EQ(actual.out, expected) << "round " << round << " buffer " << buffer << "\n"
                                    << job.describe();
    ASSERT_EQ(actual.result.unsortedLine[0], 0u) << "round " << round << "\n"
                                                 << job.describe();
    ASSERT_EQ(actual.result.unsortedLine[1], 0u) << "round " << round << "\n"
                                                 << job.describe();
  }
}

// The same inputs with lines moved out of place: the loop finds the first line out of
// order in each file as the model does, re-reading groups or not.
TEST(MergeJoin, FindsTheFirstLineOutOfOrderAsTheModelDoes) {
  TempDir dir;
  std::mt19937 random(424242);
  int unsortedSeen = 0;
  for (int round = 0; round < 3000; ++round) {
    RandomJoin job = makeRandomJoin(random);
    for (std::vector<std::string>* lines : {&job.file1, &job.file2}) {
      if (lines->size() < 2 || random() % 3 == 0) continue;
      std::size_t from = random() % (lines->size() - 1);
      std::size_t to = from + 1 + random() % (lines->size() - 1 - from);
      // Keep a missing last line feed on the last line.
      if (to + 1 == lines->size() && lines->back().back() != '\n') continue;
      std::swap((*lines)[from], (*lines)[to]);
    }
    auto [first1, first2] = referenceUnsortedLines(job.file1, job.file2, job.options);
    JoinRun actual = runMergeJoin(job, dir);
    ASSERT_EQ(actual.result.unsortedLine[0], first1) << "round " << round << "\n"
                                                     << job.describe();
    ASSERT_EQ(actual.result.unsortedLine[1], first2) << "round " << round << "\n"
                                                     << job.describe();
    // Sorted inputs still join as the model says.
    if (first1 == 0 && first2 == 0) {
      ASSERT_EQ(actual.out, referenceJoin(job.file1, job.file2, job.options))
          << "round " << round << "\n"
          << job.describe();
    } else {
      ++unsortedSeen;
    }
  }
  EXPECT_GT(unsortedSeen, 300);
}

// Large inputs for the return to a group of file 2: groups of 1 to some thousand lines
// (beyond what a replay keeps of short lines), several file-1 lines per key, lines
// without a key and unpaired lines in and around groups, and files of some hundred KiB
// so that buffer refills fall inside groups.
RandomJoin makeLargeJoin(std::mt19937& random, int round) {
  RandomJoin job;
  JoinOptions& options = job.options;
  options.unpaired[0] = random() % 2;
  options.unpaired[1] = random() % 2;
  options.filler = std::vector<std::string>{"", "NA", "\xe9"}[random() % 3];
  for (int& field : options.joinField) field = std::vector<int>{0, 0, 1, 2}[random() % 4];
  if (round % 2 == 1) {
    options.runs = false;
    options.delimiters = std::vector<std::string>{",", "\xa7", "\xfe;"}[random() % 3];
  }
  options.signedCompare = random() % 2;
  if (random() % 3 == 0) {
    options.hasList = true;
    int entries = 1 + random() % 4;
    // Now and then a list without a field of file 2, whose lines are then split only
    // as far as their key.
    int lastFile = random() % 3 == 0 ? 1 : 2;
    for (int i = 0; i < entries; ++i) {
      options.list.emplace_back(1 + random() % lastFile,
                                static_cast<int>(random() % 4) - 1);
    }
  }
  std::vector<std::string> keys;
  while (keys.size() < 150) {
    std::string key;
    int length = 1 + random() % 5;
    for (int i = 0; i < length; ++i) key += "abcz\x80\xc3\xff"[random() % 7];
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    return referenceCompare(a, b, options.signedCompare) < 0;
  });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [&](const std::string& a, const std::string& b) {
                           return referenceCompare(a, b, options.signedCompare) == 0;
                         }),
             keys.end());
  const std::string separator(1, options.runs ? ' ' : options.delimiters[0]);
  // The big group's lines are short, so that more of them than a replay keeps fit in
  // one buffer.
  bool shortLines = false;
  auto otherField = [&]() {
    std::string field;
    int length = !shortLines && random() % 20 == 0 ? 30 + random() % 270 : random() % 8;
    if (options.runs && length == 0) length = 1;
    for (int i = 0; i < length; ++i) field += "xy0\x90\xee"[random() % 5];
    return field;
  };
  auto line = [&](int file, const std::string* key) {
    const int join = options.joinField[file];
    // A line without its key has fewer fields than the key's number; with runs a
    // blank line will do for the first field.
    int fields = key != nullptr ? join + 1 + random() % 3 : join;
    if (key == nullptr && fields == 0 && !options.runs) return std::string();
    std::string text;
    if (options.runs && random() % 10 == 0) text += " \t";
    for (int f = 0; f < fields; ++f) {
      if (f > 0) {
        if (random() % 8 != 0) {
          text += separator;
        } else {
          text += options.runs ? std::string(" \t ")
                               : std::string(1, options.delimiters.back());
        }
      }
      text += f == join && key != nullptr ? *key : otherField();
    }
    if (options.runs && random() % 10 == 0) text += " ";
    // A NUL ends the line's text: what follows it is no part of any field.
    if (random() % 50 == 0) text += std::string("\0zz", 3);
    return text + "\n";
  };
  // A line without a key ends a group of file 2 for the file-1 line joined with it, so
  // inside groups of file 2 they are rare.
  auto keyless = [&](int file, std::vector<std::string>* lines, unsigned odds) {
    if (random() % odds == 0) {
      std::string text = line(file, nullptr);
      if (!text.empty()) lines->push_back(text);
    }
  };
  const std::size_t bigGroup = random() % keys.size();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // The big group is gone back to at least once.
    int lines1 = k == bigGroup       ? 2 + random() % 3
                 : random() % 5 == 0 ? 0
                                     : 1 + random() % 4;
    std::size_t lines2;
    if (k == bigGroup) {
      lines2 = 2500 + random() % 3500;
    } else if (random() % 8 == 0) {
      // Between 1 and 6000 lines, evenly over their magnitude.
      lines2 = static_cast<std::size_t>(
          std::exp(std::uniform_real_distribution<>(0, 8.7)(random)));
    } else {
      lines2 = random() % 6;
    }
    for (int i = 0; i < lines1; ++i) {
      job.file1.push_back(line(0, &keys[k]));
      keyless(0, &job.file1, 12);
    }
    shortLines = k == bigGroup;
    for (std::size_t i = 0; i < lines2; ++i) {
      job.file2.push_back(line(1, &keys[k]));
      keyless(1, &job.file2, 2000);
    }
    keyless(1, &job.file2, 4);
  }
  // Now and then a line of file 2 longer than the stream's buffer, which grows for it.
  // Its key stays the same: it is a keyed line with one field more.
  for (int tries = 0; round % 4 == 3 && tries < 20 && !job.file2.empty(); ++tries) {
    std::string& longLine = job.file2[random() % job.file2.size()];
    std::string text = longLine.substr(0, longLine.size() - 1);
    if (static_cast<int>(referenceSplit(text, options).size()) <= options.joinField[1])
      continue;
    longLine.insert(longLine.size() - 1, separator + std::string(140 << 10, 'y'));
    break;
  }
  for (std::vector<std::string>* lines : {&job.file1, &job.file2}) {
    if (!lines->empty() && lines->back().size() > 1 && random() % 3 == 0)
      lines->back().pop_back();
  }
  return job;
}

TEST(MergeJoin, AgreesWithReferenceModelOnLargeGroups) {
  TempDir dir;
  std::mt19937 random(606060);
  ScanKindGuard scanKindGuard;
  const std::vector<fields_internal::ScanKind> kinds = availableScanKinds();
  for (int round = 0; round < 16; ++round) {
    RandomJoin job = makeLargeJoin(random, round);
    fields_internal::useScanKind(kinds[random() % kinds.size()]);
    std::string expected = referenceJoin(job.file1, job.file2, job.options);
    JoinRun actual = runMergeJoin(job, dir);
    std::string args;
    for (const std::string& arg : argumentsFor(job.options)) args += " [" + arg + "]";
    ASSERT_EQ(actual.result.unsortedLine[0], 0u) << "round " << round << args;
    ASSERT_EQ(actual.result.unsortedLine[1], 0u) << "round " << round << args;
    // The first line that differs, rather than megabytes of both.
    if (actual.out != expected) {
      std::size_t at = std::mismatch(expected.begin(), expected.end(), actual.out.begin(),
                                     actual.out.end())
                           .first -
                       expected.begin();
      std::size_t from = expected.rfind('\n', at);
      from = from == std::string::npos ? 0 : from + 1;
      FAIL() << "round " << round << args << "\nexpected: " << expected.substr(from, 200)
             << "\nactual:   " << actual.out.substr(from, 200);
    }
  }
}

// Joined lines at the edges of the plain line (both lines keyed on their first field,
// one separator between fields, nothing to fill), which is written as it lies, and of
// the writer of split lines that takes the others, with their outputs written out;
// each group joined twice, so that the second file-1 line joins the group read again.
TEST(MergeJoin, JoinedLinesAtTheEdgesOfThePlainLine) {
  const std::string longRest(70, 'r');  // past a block of the scan: taken as one run
  struct Case {
    const char* name;
    std::string line1, line2;  // each line twice in its file
    const char* delimiters;
    bool runs;
    const char* filler;
    int join1, join2;
    std::string expected;  // for one pair
  };
  const Case cases[] = {
      {"keys alone", {"k\n"}, {"k\n"}, " \t", true, "", 0, 0, "k\n"},
      {"file 2 key alone", {"k a b\n"}, {"k\n"}, " \t", true, "", 0, 0, "k a b\n"},
      {"file 1 key alone", {"k\n"}, {"k b c\n"}, " \t", true, "", 0, 0, "k b c\n"},
      {"file 1 uneven", {"k  a\tb\n"}, {"k c\n"}, " \t", true, "", 0, 0, "k a b c\n"},
      {"file 2 uneven", {"k a\n"}, {"k c  d\n"}, " \t", true, "", 0, 0, "k a c d\n"},
      {"leading blank", {" k a\n"}, {"k c\n"}, " \t", true, "", 0, 0, "k a c\n"},
      {"no final line feed", {"k a"}, {"k c"}, " \t", true, "", 0, 0, "k a c\n"},
      {"long rest",
       {"k a " + longRest + "\n"},
       {"k " + longRest + " z\n"},
       " \t",
       true,
       "",
       0,
       0,
       "k a " + longRest + " " + longRest + " z\n"},
      {"empty, no filler", {"k,,a\n"}, {"k,b,\n"}, ",", false, "", 0, 0, "k,,a,b,\n"},
      {"file 1 empty, filled", {"k,,a\n"}, {"k,b\n"}, ",", false, "X", 0, 0, "k,X,a,b\n"},
      {"file 2 empty, filled", {"k,a\n"}, {"k,b,\n"}, ",", false, "X", 0, 0, "k,a,b,X\n"},
      {"nothing empty, filler", {"k,a\n"}, {"k,b\n"}, ",", false, "X", 0, 0, "k,a,b\n"},
      {"other separator", {"k;a\n"}, {"k,b\n"}, ",;", false, "", 0, 0, "k,a,b\n"},
      {"key second in file 1",
       {"a k b\n"},
       {"k c\n"},
       " \t",
       true,
       "",
       1,
       0,
       "k a b c\n"},
      {"key second in file 2",
       {"k a\n"},
       {"c k d\n"},
       " \t",
       true,
       "",
       0,
       1,
       "k a c d\n"},
  };
  TempDir dir;
  ScanKindGuard scanKindGuard;
  for (fields_internal::ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (const Case& c : cases) {
      RandomJoin job;
      job.options.delimiters = c.delimiters;
      job.options.runs = c.runs;
      job.options.filler = c.filler;
      job.options.joinField[0] = c.join1;
      job.options.joinField[1] = c.join2;
      // The line twice: the first with its line feed, the last of the file as the case
      // has it.
      auto twice = [](const std::string& line) {
        return std::vector<std::string>{line.back() == '\n' ? line : line + '\n', line};
      };
      job.file1 = twice(c.line1);
      job.file2 = twice(c.line2);
      const std::string expected = c.expected + c.expected + c.expected + c.expected;
      EXPECT_EQ(referenceJoin(job.file1, job.file2, job.options), expected) << c.name;
      EXPECT_EQ(runMergeJoin(job, dir).out, expected)
          << c.name << " kind " << static_cast<int>(kind);
    }
  }
}

// The cases that pin down the model itself, with their outputs written out.
TEST(ReferenceJoin, KnownCases) {
  JoinOptions all;
  all.unpaired[0] = all.unpaired[1] = true;
  EXPECT_EQ(referenceJoin({"a 1\n", "b 2\n", "d 4\n"}, {"a x\n", "c y\n", "d z\n"}, all),
            "a 1 x\nb 2\nc y\nd 4 z\n");
  EXPECT_EQ(referenceJoin({"k a\n", "k b\n"}, {"j 0\n", "k 1\n", "k 2\n", "z 9\n"}, all),
            "j 0\nk a 1\nk a 2\nk b 1\nk b 2\nz 9\n");
  JoinOptions second;
  second.unpaired[1] = true;
  EXPECT_EQ(referenceJoin({"k a\n", "\n", "k b\n"}, {"k 1\n", "k 2\n", "z 9\n"}, second),
            "k a 1\nk a 2\nk b 1\nk b 2\nz 9\n");
}

}  // namespace
