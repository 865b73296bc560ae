// The merge join against the plain in-memory model, on many small random inputs whose
// tiny key alphabet makes groups on both sides common.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fields/record_block.h"
#include "join/merge_join.h"
#include "join/output_list.h"
#include "tests/models/options_settings.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/field_settings_guard.h"
#include "tests/support/temp_dir.h"

namespace {

struct JoinRun {
  std::string out;
  std::uint64_t unsortedLine[2];
};

JoinRun runMergeJoin(const RandomJoin& job, const TempDir& dir) {
  const JoinOptions& options = job.options;
  JoinSettings settings;
  settingsFromOptions(options, &settings);

  int fd1 = ::open(dir.write("f1", job.file1Text()).c_str(), O_RDONLY);
  int fd2 = ::open(dir.write("f2", job.file2Text()).c_str(), O_RDONLY);
  std::string outPath = dir.file("out");
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  JoinRun run{};
  {
    platform::InputStream file1(fd1), file2(fd2);
    platform::OutputStream stream(out);
    JoinResult result = mergeJoin(settings, &file1, &file2, &stream);
    EXPECT_EQ(result.outcome, JoinOutcome::COMPLETE);
    EXPECT_TRUE(stream.flush());
    run.unsortedLine[0] = result.unsortedLine[0];
    run.unsortedLine[1] = result.unsortedLine[1];
  }
  ::close(fd1);
  ::close(fd2);
  ::close(out);
  run.out = readFile(outPath);
  return run;
}

// Each of the library's ways to look for delimiters, the vector ones where this
// processor has them.
std::vector<fields_internal::ScanKind> scanKinds() {
  std::vector<fields_internal::ScanKind> kinds;
  for (auto kind : {fields_internal::ScanKind::SCALAR, fields_internal::ScanKind::SSE2,
                    fields_internal::ScanKind::AVX2}) {
    if (static_cast<int>(kind) <= static_cast<int>(fields_internal::bestScanKind())) {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

TEST(MergeJoin, AgreesWithReferenceModel) {
  FieldSettingsGuard guard;
  TempDir dir;
  std::mt19937 random(20261213);
  const std::vector<fields_internal::ScanKind> kinds = scanKinds();
  for (int round = 0; round < 3000; ++round) {
    RandomJoin job = makeRandomJoin(random);
    fieldLineIncrement = std::vector<std::uint32_t>{2, 3, 7, 16384}[random() % 4];
    fieldSlotIncrement = std::vector<std::uint32_t>{1, 2, 20}[random() % 3];
    fields_internal::useScanKind(kinds[random() % kinds.size()]);
    std::string expected = referenceJoin(job.file1, job.file2, job.options);
    JoinRun actual = runMergeJoin(job, dir);
    ASSERT_EQ(actual.out, expected) << "round " << round << "\n" << job.describe();
    ASSERT_EQ(actual.unsortedLine[0], 0u) << "round " << round << "\n" << job.describe();
    ASSERT_EQ(actual.unsortedLine[1], 0u) << "round " << round << "\n" << job.describe();
  }
  fields_internal::useScanKind(fields_internal::bestScanKind());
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
    ASSERT_EQ(actual.unsortedLine[0], first1) << "round " << round << "\n" << job.describe();
    ASSERT_EQ(actual.unsortedLine[1], first2) << "round " << round << "\n" << job.describe();
    // Sorted inputs still join as the model says.
    if (first1 == 0 && first2 == 0) {
      ASSERT_EQ(actual.out, referenceJoin(job.file1, job.file2, job.options))
          << "round " << round << "\n" << job.describe();
    } else {
      ++unsortedSeen;
    }
  }
  EXPECT_GT(unsortedSeen, 300);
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
