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

#include "join/merge_join.h"
#include "join/output_list.h"
#include "tests/models/options_settings.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"
#include "tests/support/field_settings_guard.h"
#include "tests/support/temp_dir.h"

namespace {

std::string runMergeJoin(const RandomJoin& job, const TempDir& dir) {
  const JoinOptions& options = job.options;
  JoinSettings settings;
  settingsFromOptions(options, &settings);

  int fd1 = ::open(dir.write("f1", job.file1Text()).c_str(), O_RDONLY);
  int fd2 = ::open(dir.write("f2", job.file2Text()).c_str(), O_RDONLY);
  std::string outPath = dir.file("out");
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    platform::InputStream file1(fd1), file2(fd2);
    platform::OutputStream stream(out);
    JoinResult result = mergeJoin(settings, &file1, &file2, &stream);
    EXPECT_EQ(result.outcome, JoinOutcome::COMPLETE);
    EXPECT_TRUE(stream.flush());
  }
  ::close(fd1);
  ::close(fd2);
  ::close(out);
  return readFile(outPath);
}

TEST(MergeJoin, AgreesWithReferenceModel) {
  FieldSettingsGuard guard;
  TempDir dir;
  std::mt19937 random(20261213);
  for (int round = 0; round < 3000; ++round) {
    RandomJoin job = makeRandomJoin(random);
    fieldLineIncrement = std::vector<std::uint32_t>{2, 3, 7, 16384}[random() % 4];
    fieldSlotIncrement = std::vector<std::uint32_t>{1, 2, 20}[random() % 3];
    std::string expected = referenceJoin(job.file1, job.file2, job.options);
    std::string actual = runMergeJoin(job, dir);
    ASSERT_EQ(actual, expected) << "round " << round << "\n" << job.describe();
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
