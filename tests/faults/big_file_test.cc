// Files past 4 GiB. A sparse file whose text starts just before the 4 GiB mark, after a
// hole, costs a few KiB of disk: an input stream started there reads its lines across
// the mark and returns to them by position, in every build. A file 2 larger than 4 GiB:
// groups before, across and past the mark are joined, and read again from their
// positions for a second file-1 line of their key. It writes about 4.1 GiB, so it runs
// only when MATCHUP_BIG_TESTS=1 is set and the disk has room.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input_stream.h"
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

// Whether the file system under `dir` keeps a file's holes unwritten: a byte written 8
// MiB into an empty file must take less than 1 MiB of disk.
bool keepsHoles(const std::string& dir) {
  const std::string probe = dir + "/probe";
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  struct stat status;
  const bool kept = ::pwrite(fd, "x", 1, 8 << 20) == 1 && ::fstat(fd, &status) == 0 &&
                    status.st_blocks * 512LL < (1 << 20);
  ::close(fd);
  ::unlink(probe.c_str());
  return kept;
}

TEST(BigFile, LinesAcrossFourGibibytesAreReadAgainFromTheirPositions) {
  TempDir dir;
  if (!keepsHoles(dir.path())) {
    GTEST_SKIP() << "the file system under " << dir.path() << " keeps no sparse files";
  }
  // Groups of four lines of a key, some lines before the mark, one across it, and
  // three buffers' worth past it, so that returns to the later groups find them in the
  // stream's buffer and returns to the earlier ones read the file again from there.
  const std::int64_t start = static_cast<std::int64_t>(kFourGiB) - 1000;
  constexpr int kLinesPerKey = 4;
  std::string text;
  std::vector<std::string> lines;
  std::vector<std::int64_t> starts;
  for (int i = 0; text.size() < 3 * platform::InputStream::kBufferSize; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%05d line %d of its group%60s\n",
                  i / kLinesPerKey, i, "");
    starts.push_back(start + static_cast<std::int64_t>(text.size()));
    lines.push_back(line);
    text += line;
  }
  const std::string path = dir.file("sparse");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const ssize_t wrote = ::pwrite(fd, text.data(), text.size(), start);
  const int writeError = errno;
  ASSERT_EQ(::close(fd), 0);
  ASSERT_EQ(wrote, static_cast<ssize_t>(text.size())) << std::strerror(writeError);

  // A stream that starts where the text does, as after a seek.
  fd = platform::openForReading(path.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, start, SEEK_SET), start);
  platform::InputStream stream(fd);
  char line[256];
  std::int64_t at;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(stream.tell(&at));
    ASSERT_EQ(at, starts[i]) << "line " << i;
    ASSERT_EQ(std::string(line, stream.readLine(line, sizeof line)), lines[i]);
  }
  EXPECT_EQ(stream.readLine(line, sizeof line), 0u);
  ASSERT_TRUE(stream.tell(&at));
  EXPECT_EQ(at, start + static_cast<std::int64_t>(text.size()));
  // Each group again from its first line's position, the last group first, down to the
  // groups before the mark; its lines in place.
  for (std::size_t first = (lines.size() - 1) / kLinesPerKey * kLinesPerKey;;
       first -= kLinesPerKey) {
    ASSERT_TRUE(stream.seek(starts[first])) << "line " << first;
    for (std::size_t i = first; i < std::min(first + kLinesPerKey, lines.size()); ++i) {
      ASSERT_TRUE(stream.tell(&at));
      ASSERT_EQ(at, starts[i]) << "line " << i;
      platform::LineView view;
      ASSERT_TRUE(stream.nextLine(&view)) << "line " << i;
      ASSERT_EQ(std::string(view.text, view.size), lines[i]);
    }
    if (first == 0) break;
  }
  EXPECT_FALSE(stream.failed());
  ::close(fd);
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
