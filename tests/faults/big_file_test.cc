// A file 2 larger than 4 GiB: groups before, across and past the 4 GiB mark are joined,
// and read again from their positions for a second file-1 line of their key. It writes
// about 4.1 GiB, so it runs only when MATCHUP_BIG_TESTS=1 is set and the disk has room.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::size_t kLineSize = 4000;           // so that one line straddles 4 GiB
constexpr long long kLines = 1100000;             // 4.4e9 bytes
constexpr long long kGroup = 3;                   // lines per key
constexpr unsigned long long kFourGiB = 1ull << 32;

std::string keyOf(long long line) {
  char key[24];
  std::snprintf(key, sizeof key, "%09lld", line / kGroup);
  return key;
}

// Writes file 2: line i is its 9-digit key (i / kGroup), its 10-digit number and
// padding, kLineSize bytes with the line feed. Returns false when a write fails.
bool writeFile2(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  constexpr long long kPerBlock = 256;
  std::string block(kLineSize * kPerBlock, 'x');
  for (long long i = 0; i < kPerBlock; ++i) block[(i + 1) * kLineSize - 1] = '\n';
  bool ok = true;
  for (long long first = 0; ok && first < kLines; first += kPerBlock) {
    const long long count = std::min(kPerBlock, kLines - first);
    for (long long i = 0; i < count; ++i) {
      char head[32];
      std::snprintf(head, sizeof head, "%s %010lld ", keyOf(first + i).c_str(), first + i);
      block.replace(i * kLineSize, 21, head, 21);
    }
    const std::size_t size = count * kLineSize;
    ok = ::write(fd, block.data(), size) == static_cast<ssize_t>(size);
  }
  return ::close(fd) == 0 && ok;
}

TEST(BigFile, GroupsPastFourGibibytesJoinAndAreReadAgain) {
  const char* wanted = std::getenv("MATCHUP_BIG_TESTS");
  if (wanted == nullptr || std::string(wanted) != "1") {
    GTEST_SKIP() << "writes a 4.1 GiB file; set MATCHUP_BIG_TESTS=1 to run it";
  }
  TempDir dir;
  struct statvfs disk;
  ASSERT_EQ(::statvfs(dir.path().c_str(), &disk), 0);
  if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < (10ull << 30)) {
    GTEST_SKIP() << "needs 10 GiB free under " << dir.path();
  }
  ASSERT_TRUE(writeFile2(dir.file("f2")));

  // The line that holds the 4 GiB mark, and the groups around it.
  const long long across = kFourGiB / kLineSize;
  ASSERT_LT(across * kLineSize, static_cast<long long>(kFourGiB));
  ASSERT_GT((across + 1) * kLineSize, kFourGiB);
  const long long groups[] = {0, across / kGroup, across / kGroup + 1,
                              (kLines - 1) / kGroup};
  std::string file1, expected;
  for (long long group : groups) {
    const std::string key = keyOf(group * kGroup);
    for (const char* tag : {"a", "b"}) {
      file1 += key + " " + tag + "\n";
      for (long long line = group * kGroup; line < std::min(kLines, (group + 1) * kGroup);
           ++line) {
        char number[24];
        std::snprintf(number, sizeof number, "%010lld", line);
        expected += std::string(tag) + " " + number + "\n";
      }
    }
  }
  dir.write("f1", file1);
  RunOptions options;
  options.workingDirectory = dir.path();
  ProgramRun run = runProgram(MATCHUP_PATH, {"-o", "1.2", "2.2", "f1", "f2"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

}  // namespace
