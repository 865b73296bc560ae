// The reader in both modes: lines, positions and returns to them, against a plain model
// of what each mode delivers; and opening a file for it.
#include "platform/input_stream.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pipe.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::InputStream;
using platform::StreamMode;

// The bytes a stream in text mode delivers: carriage returns dropped, the rest cut at
// the first byte 26.
std::string textModel(const std::string& file) {
  std::string delivered;
  for (char c : file) {
    if (c == '\x1a') break;
    if (c != '\r') delivered += c;
  }
  return delivered;
}

// An open file that is closed at the end of the test.
class InputFile {
 public:
  InputFile(const TempDir& dir, const std::string& content)
      : fd_(platform::openForReading(dir.write("in", content).c_str())) {}
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Line {
  std::int64_t position;  // taken before the line was read
  std::string text;
};

// Reads lines of at most `capacity` - 1 bytes to the end of input.
std::vector<Line> readAllLines(InputStream* stream, std::size_t capacity) {
  std::vector<Line> lines;
  std::vector<char> buffer(capacity);
  for (;;) {
    Line line;
    EXPECT_TRUE(stream->tell(&line.position));
    std::size_t got = stream->readLine(buffer.data(), capacity);
    if (got == 0) break;
    line.text.assign(buffer.data(), got);
    lines.push_back(line);
  }
  return lines;
}

struct TextCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;
  std::int64_t endPosition;  // where the input ends for the stream
};

const TextCase kTextCases[] = {
    {"CrLfLines", "a b\r\nc\r\n", {"a b\n", "c\n"}, 8},
    {"LfLines", "a\nb\n", {"a\n", "b\n"}, 4},
    {"MixedLineEnds", "a\r\nb\nc\r\n", {"a\n", "b\n", "c\n"}, 8},
    {"EveryCarriageReturnDropped", "a\rb\r\r\n\rc", {"ab\n", "c"}, 8},
    {"OnlyCarriageReturns", "\r\r\r", {}, 3},
    {"LastLineWithoutLineFeed", "a\r\nb", {"a\n", "b"}, 4},
    {"MarkerEndsTheInput", "a\r\n\x1a" "b\r\n", {"a\n"}, 3},
    {"MarkerInsideALine", "a\r\nbc\x1a" "d\n", {"a\n", "bc"}, 5},
    {"MarkerFirst", "\x1a" "a\n", {}, 0},
    {"Empty", "", {}, 0},
    {"OtherBytesPass", std::string("\0\xff\t\x1b\n", 5), {std::string("\0\xff\t\x1b\n", 5)}, 5},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextModeLines : public testing::TestWithParam<TextCase> {};

TEST_P(TextModeLines, DeliversTheTextRulesBytes) {
  const TextCase& c = GetParam();
  TempDir dir;
  InputFile file(dir, c.file);
  InputStream stream(file.fd(), StreamMode::TEXT);
  std::vector<Line> lines = readAllLines(&stream, 64);
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  EXPECT_EQ(texts, c.lines);
  std::int64_t end;
  ASSERT_TRUE(stream.tell(&end));
  EXPECT_EQ(end, c.endPosition);
  char buffer[8];
  EXPECT_EQ(stream.readLine(buffer, sizeof buffer), 0u) << "the end stays the end";
  EXPECT_FALSE(stream.failed());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextModeLines, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputStream, BinaryModePassesEveryByte) {
  TempDir dir;
  std::string content("a\r\n\x1a\r\n\rb\0", 9);  // a NUL byte last
  InputFile file(dir, content);
  InputStream stream(file.fd());
  std::string all;
  for (const Line& line : readAllLines(&stream, 64)) all += line.text;
  EXPECT_EQ(all, content);
}

// A position counts the file's bytes, dropped ones included, so that it is the same
// number whichever mode took it.
TEST(InputStream, TextPositionsCountFileBytes) {
  TempDir dir;
  std::string content = "k 1\r\nk 2\r\n\r\nm 3\r\n";
  InputFile textFile(dir, content);
  InputStream text(textFile.fd(), StreamMode::TEXT);
  std::vector<Line> textLines = readAllLines(&text, 64);
  ASSERT_EQ(textLines.size(), 4u);
  EXPECT_EQ(textLines[1].position, 5);
  EXPECT_EQ(textLines[2].position, 10);
  EXPECT_EQ(textLines[2].text, "\n");
  EXPECT_EQ(textLines[3].position, 12);
}

// The stream against the model on random files with every kind of special byte,
// read with small and large line limits; then returns to random positions taken on the
// way must give the same lines again. Large files put carriage returns, line feeds and
// markers on the buffer's edges.
TEST(InputStream, AgreesWithModelAndReturnsToPositions) {
  TempDir dir;
  std::mt19937 random(26);
  const std::size_t sizes[] = {0, 1, 5, 40, 300, 2 * InputStream::kBufferSize + 777};
  for (StreamMode mode : {StreamMode::TEXT, StreamMode::BINARY}) {
    for (std::size_t size : sizes) {
      for (int round = 0; round < 6; ++round) {
        std::string content;
        // Markers are rare in most rounds so that large files are read far.
        std::size_t markerOdds = round % 2 == 0 ? 4 * size + 10 : 50;
        for (std::size_t i = 0; i < size; ++i) {
          if (random() % markerOdds == 0) {
            content += '\x1a';
          } else {
            content += "ab\r\n\r\n\xff"[random() % 7];
          }
        }
        std::size_t capacity = std::size_t{2} + random() % 9;
        if (round >= 3) capacity = 4096;
        SCOPED_TRACE(testing::Message() << (mode == StreamMode::TEXT ? "text" : "binary")
                                        << " size " << size << " round " << round
                                        << " capacity " << capacity);
        InputFile file(dir, content);
        InputStream stream(file.fd(), mode);
        // Half the rounds read through a buffer of a few KiB, which lines cross often.
        if (round % 2 == 1) stream.setBufferSize(4096 + random() % 9000);
        std::vector<Line> lines = readAllLines(&stream, capacity);
        std::string all;
        for (const Line& line : lines) {
          ASSERT_LE(line.text.size(), capacity - 1);
          // A line stops early only at a line feed or at the end of input.
          if (line.text.back() != '\n' && &line != &lines.back()) {
            ASSERT_EQ(line.text.size(), capacity - 1);
          }
          all += line.text;
        }
        ASSERT_EQ(all, mode == StreamMode::TEXT ? textModel(content) : content);
        for (int i = 0; i < 40 && !lines.empty(); ++i) {
          std::size_t at = random() % lines.size();
          ASSERT_TRUE(stream.seek(lines[at].position));
          std::vector<char> buffer(capacity);
          std::size_t got = stream.readLine(buffer.data(), capacity);
          ASSERT_EQ(std::string(buffer.data(), got), lines[at].text) << "line " << at;
        }
      }
    }
  }
}

// A return past the end marker clears the end of input.
TEST(InputStream, SeekBackAfterTheMarker) {
  TempDir dir;
  InputFile file(dir, "a\r\nb\x1a" "c\r\n");
  InputStream stream(file.fd(), StreamMode::TEXT);
  std::vector<Line> first = readAllLines(&stream, 64);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(stream.seek(first[0].position));
  std::vector<Line> again = readAllLines(&stream, 64);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].text, "a\n");
  EXPECT_EQ(again[1].text, "b");
}

// A pipe cannot be positioned in either mode; the stream says so with ESPIPE.
TEST(InputStream, PipeCannotBePositioned) {
  for (StreamMode mode : {StreamMode::TEXT, StreamMode::BINARY}) {
    int ends[2];
    ASSERT_TRUE(openPipe(ends));
    {
      InputStream stream(ends[0], mode);
      std::int64_t position;
      errno = 0;
      EXPECT_FALSE(stream.tell(&position));
      EXPECT_EQ(errno, ESPIPE);
      errno = 0;
      EXPECT_FALSE(stream.seek(0));
      EXPECT_EQ(errno, ESPIPE);
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// Positions taken between lines bring back exactly the line that followed, inside the
// buffer and far outside it.
TEST(InputStream, ReturnsToPositionsTaken) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 60000; ++i) content += "line " + std::to_string(i) + "\n";
  ASSERT_GT(content.size(), 2 * InputStream::kBufferSize);
  InputFile file(dir, content);
  for (bool small : {false, true}) {
  SCOPED_TRACE(small ? "small buffer" : "usual buffer");
  ASSERT_EQ(::lseek(file.fd(), 0, SEEK_SET), 0);
  InputStream stream(file.fd());
  if (small) stream.setBufferSize(InputStream::kBufferSize / 2);
  std::vector<std::int64_t> positions;
  std::vector<std::string> lines;
  char buffer[64];
  for (;;) {
    std::int64_t position;
    ASSERT_TRUE(stream.tell(&position));
    if (stream.readLine(buffer, sizeof buffer) == 0) break;
    positions.push_back(position);
    lines.emplace_back(buffer);
  }
  ASSERT_EQ(lines.size(), 60000u);
  std::mt19937 random(3);
  for (int i = 0; i < 500; ++i) {
    std::size_t at = random() % lines.size();
    ASSERT_TRUE(stream.seek(positions[at]));
    ASSERT_GT(stream.readLine(buffer, sizeof buffer), 0u);
    EXPECT_EQ(lines[at], buffer);
    if (at + 1 < lines.size()) {
      stream.readLine(buffer, sizeof buffer);
      EXPECT_EQ(lines[at + 1], buffer);
    }
  }
  }
}

TEST(OpenForReading, RefusesDirectoriesAndMissingFiles) {
  TempDir dir;
  EXPECT_EQ(platform::openForReading(dir.path().c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(platform::openForReading(dir.file("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

namespace {

// A random file of 300 to 600 KiB: lines of a few bytes to some KiB, now and then one
// longer than the buffer, with NUL bytes, carriage returns and bytes 26 inside, and a
// last line that may lack its line feed.
std::string randomLongFile(std::mt19937& random, bool markers) {
  const std::size_t size = (300 << 10) + random() % (300 << 10);
  std::string content;
  while (content.size() < size) {
    std::size_t length;
    switch (random() % 20) {
      case 0: length = InputStream::kBufferSize - 64 + random() % (170 << 10); break;
      case 1: case 2: length = random() % (20 << 10); break;
      default: length = random() % 200;
    }
    length = std::min(length, size - content.size());
    for (std::size_t i = 0; i < length; ++i) {
      unsigned pick = random() % 64;
      content += pick == 0 ? '\0' : pick == 1 ? '\r' : pick == 2 && markers ? '\x1a'
                                                                            : "abc \xff"[pick % 5];
    }
    content += '\n';
  }
  if (random() % 2 == 0) content.pop_back();
  return content;
}

// The bytes from `position` up to and including the next line feed, or to the end.
std::string modelLine(const std::string& content, std::size_t position) {
  std::size_t newline = content.find('\n', position);
  return content.substr(position, newline == std::string::npos ? std::string::npos
                                                               : newline + 1 - position);
}

// A line handed out in place, kept to see that it stays while the buffer does.
struct HeldLine {
  platform::LineView view;
  std::string text;
  std::uint64_t bufferChanges;
};

// Lines handed out in place in binary mode against the file's bytes, with line reads
// of a few bytes mixed in and returns to positions taken before, near (inside the
// buffer) and far (outside it); lines already handed out stay as they were while the
// count of buffer changes stays the same.
TEST(InputStream, NextLineAgreesWithModelAcrossRefillsAndReturns) {
  TempDir dir;
  std::mt19937 random(60400);
  int longerThanBuffer = 0;
  int stayedChecked = 0;
  for (int round = 0; round < 8; ++round) {
    const std::string content = randomLongFile(random, false);
    // Odd rounds start from a small buffer, which grows for a line longer than it.
    const bool small = round % 2 == 1;
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << content.size()
                                    << (small ? " small buffer" : ""));
    InputFile file(dir, content);
    InputStream stream(file.fd());
    if (small) stream.setBufferSize(std::size_t{16} << 10);
    std::size_t position = 0;  // where the model is
    std::vector<std::size_t> taken;
    std::vector<HeldLine> held;
    int returns = 0;
    std::uint64_t changesSeen = stream.bufferChanges();
    for (;;) {
      std::int64_t told;
      ASSERT_TRUE(stream.tell(&told));
      ASSERT_EQ(told, static_cast<std::int64_t>(position));
      if (returns < 24 && !taken.empty() && random() % 25 == 0) {
        // Back to a recent position or to any.
        std::size_t at = random() % 2 ? taken[taken.size() - 1 - random() % std::min<std::size_t>(
                                                                        taken.size(), 8)]
                                      : taken[random() % taken.size()];
        ASSERT_TRUE(stream.seek(static_cast<std::int64_t>(at)));
        position = at;
        ++returns;
        continue;
      }
      taken.push_back(position);
      if (random() % 10 == 0) {
        std::size_t capacity = 2 + random() % 40;
        std::vector<char> buffer(capacity);
        std::size_t got = stream.readLine(buffer.data(), capacity);
        std::string expected = modelLine(content, position).substr(0, capacity - 1);
        ASSERT_EQ(std::string(buffer.data(), got), expected) << "at " << position;
        position += got;
        continue;
      }
      platform::LineView line;
      bool got = stream.nextLine(&line);
      ASSERT_FALSE(stream.failed());
      ASSERT_GE(stream.bufferChanges(), changesSeen);
      changesSeen = stream.bufferChanges();
      // What was handed out before this line, while the buffer did not change.
      for (const HeldLine& old : held) {
        if (old.bufferChanges != changesSeen) continue;
        ASSERT_EQ(std::string(old.view.text, old.view.size), old.text);
        ASSERT_EQ(old.view.loadEnd[-1], '\0');
        ++stayedChecked;
      }
      if (position == content.size()) {
        ASSERT_FALSE(got);
        if (returns >= 24 || taken.size() < 2) break;
        continue;
      }
      ASSERT_TRUE(got) << "at " << position;
      std::string expected = modelLine(content, position);
      ASSERT_EQ(line.size, expected.size()) << "at " << position;
      ASSERT_TRUE(std::string(line.text, line.size) == expected) << "at " << position;
      // Loads may go on past the line to a NUL that follows it.
      ASSERT_GT(line.loadEnd, line.text + line.size);
      ASSERT_EQ(line.loadEnd[-1], '\0');
      position += line.size;
      if (line.size > InputStream::kBufferSize) ++longerThanBuffer;
      held.push_back({line, expected, changesSeen});
      if (held.size() > 16) held.erase(held.begin());
    }
    EXPECT_GT(stream.bufferChanges(), 3u);
  }
  EXPECT_GT(longerThanBuffer, 3);
  EXPECT_GT(stayedChecked, 1000);
}

// Lines whose ends fall on and next to the buffer's end, and lines as long as the buffer
// or twice as long, the last of them with and without its line feed.
TEST(InputStream, NextLineAtTheBufferEdges) {
  TempDir dir;
  const std::size_t n = InputStream::kBufferSize;
  const std::vector<std::vector<std::size_t>> shapes = {
      {n - 1}, {n}, {n + 1}, {2 * n}, {2 * n + 1},
      {n - 2, 1}, {n - 1, 1}, {n - 1, n}, {n, n}, {1, n - 1, n + 1, 2}, {3 * n, 5, 2 * n - 5},
  };
  for (const auto& shape : shapes) {
    for (bool lastNewline : {true, false}) {
      std::vector<std::string> lines;
      std::string content;
      for (std::size_t length : shape) {
        std::string line(length - 1, static_cast<char>('a' + lines.size() % 26));
        line += '\n';
        lines.push_back(line);
        content += line;
      }
      if (!lastNewline) {
        lines.back().pop_back();
        content.pop_back();
      }
      SCOPED_TRACE(testing::Message() << "lines " << shape.size() << " first " << shape[0]
                                      << " newline " << lastNewline);
      InputFile file(dir, content);
      InputStream stream(file.fd());
      std::int64_t position = 0;
      for (const std::string& expected : lines) {
        if (expected.empty()) continue;
        std::int64_t told;
        ASSERT_TRUE(stream.tell(&told));
        ASSERT_EQ(told, position);
        platform::LineView line;
        ASSERT_TRUE(stream.nextLine(&line));
        ASSERT_EQ(line.size, expected.size());
        ASSERT_TRUE(std::string(line.text, line.size) == expected);
        ASSERT_EQ(line.loadEnd[-1], '\0');
        position += static_cast<std::int64_t>(line.size);
      }
      platform::LineView line;
      ASSERT_FALSE(stream.nextLine(&line));
      ASSERT_FALSE(stream.failed());
      // Back to the first line, far outside the buffer by now for the longer files.
      ASSERT_TRUE(stream.seek(0));
      ASSERT_TRUE(stream.nextLine(&line));
      ASSERT_TRUE(std::string(line.text, line.size) == lines[0]);
    }
  }
}

// Files changed while they are read (by calls that Windows lacks).
#ifndef _WIN32

// The lines of `content` from `position` on, as nextLine() hands them out.
std::vector<std::string> modelLinesFrom(const std::string& content, std::size_t position) {
  std::vector<std::string> lines;
  while (position < content.size()) {
    lines.push_back(modelLine(content, position));
    position += lines.back().size();
  }
  return lines;
}

// Hands out lines until the end of input or a failure.
std::vector<std::string> restOfLines(InputStream* stream) {
  std::vector<std::string> lines;
  platform::LineView line;
  while (stream->nextLine(&line)) lines.emplace_back(line.text, line.size);
  return lines;
}

std::string numberedLines(int count) {
  std::string content;
  for (int i = 0; i < count; ++i) content += "line " + std::to_string(i) + "\n";
  return content;
}

// A file cut short while it is read ends where it was cut, or after the bytes the
// stream already held: what is handed out is always the file's bytes as they were,
// never a byte the file did not have, and no failure is reported.
TEST(InputStream, FileCutShortWhileReadEndsAtItsNewEnd) {
  TempDir dir;
  const std::string content = numberedLines(200000);
  for (std::size_t cut : {std::size_t{100}, std::size_t{8192 + 100},
                          InputStream::kBufferSize - 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(testing::Message() << "cut " << cut);
    InputFile file(dir, content);
    const std::string path = dir.file("in");
    InputStream stream(file.fd());
    std::vector<std::string> lines;
    platform::LineView line;
    for (int i = 0; i < 10 && stream.nextLine(&line); ++i) {
      lines.emplace_back(line.text, line.size);
    }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    for (const std::string& more : restOfLines(&stream)) lines.push_back(more);
    std::string handedOut;
    for (const std::string& text : lines) handedOut += text;
    EXPECT_FALSE(stream.failed());
    ASSERT_GE(handedOut.size(), std::min(cut, InputStream::kBufferSize));
    ASSERT_EQ(handedOut, content.substr(0, handedOut.size()));
  }
}

// A file that grows while it is read is read to its new end, whether it grows before
// its old end is reached or after.
TEST(InputStream, FileThatGrowsIsReadToItsNewEnd) {
  TempDir dir;
  const std::string first = numberedLines(1000);
  const std::string more = numberedLines(3000);
  for (std::size_t readFirst : {std::size_t{10}, std::size_t{1000}}) {
    SCOPED_TRACE(testing::Message() << "lines read first " << readFirst);
    InputFile file(dir, first);
    const std::string path = dir.file("in");
    InputStream stream(file.fd());
    std::vector<std::string> lines;
    platform::LineView line;
    while (lines.size() < readFirst && stream.nextLine(&line)) {
      lines.emplace_back(line.text, line.size);
    }
    ASSERT_EQ(lines.size(), readFirst);
    int appender = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appender, 0);
    ASSERT_EQ(::write(appender, more.data(), more.size()),
              static_cast<long>(more.size()));
    ::close(appender);
    for (const std::string& text : restOfLines(&stream)) lines.push_back(text);
    EXPECT_FALSE(stream.failed());
    EXPECT_EQ(lines, modelLinesFrom(first + more, 0));
  }
}

#ifdef __linux__
// A file that says it is empty, though it has bytes (the kernel makes them as it is
// read), is read to its end.
TEST(InputStream, FileThatSaysItIsEmptyIsRead) {
  const int fd = platform::openForReading("/proc/self/status");
  ASSERT_GE(fd, 0);
  {
    InputStream stream(fd);
    const std::vector<std::string> lines = restOfLines(&stream);
    EXPECT_FALSE(stream.failed());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Name:", 0), 0u) << lines[0];
  }
  ::close(fd);
}
#endif

#endif  // files changed while read

// In text mode nextLine hands out the lines readLine delivers, and positions taken on
// the way lead both back to the same lines.
TEST(InputStream, TextNextLineDeliversWhatReadLineDoes) {
  TempDir dir;
  std::mt19937 random(60401);
  for (int round = 0; round < 4; ++round) {
    const std::string content = randomLongFile(random, round % 2 == 1);
    const int mostReturns = round < 2 ? 0 : 20;
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << content.size());
    InputFile fileA(dir, content);
    int fdB = platform::openForReading(dir.file("in").c_str());
    ASSERT_GE(fdB, 0);
    {
      InputStream byLine(fileA.fd(), StreamMode::TEXT);
      InputStream byCopy(fdB, StreamMode::TEXT);
      std::vector<std::int64_t> taken;
      std::vector<char> buffer(1 << 12);
      std::string all;
      int returns = 0;
      for (;;) {
        std::int64_t a, b;
        ASSERT_TRUE(byLine.tell(&a));
        ASSERT_TRUE(byCopy.tell(&b));
        ASSERT_EQ(a, b);
        if (returns < mostReturns && !taken.empty() && random() % 30 == 0) {
          std::int64_t at = taken[random() % taken.size()];
          ASSERT_TRUE(byLine.seek(at));
          ASSERT_TRUE(byCopy.seek(at));
          ++returns;
          continue;
        }
        taken.push_back(a);
        std::string copied;
        for (;;) {
          std::size_t got = byCopy.readLine(buffer.data(), buffer.size());
          copied.append(buffer.data(), got);
          if (got == 0 || copied.back() == '\n') break;
        }
        platform::LineView line;
        bool got = byLine.nextLine(&line);
        ASSERT_FALSE(byLine.failed());
        ASSERT_EQ(got, !copied.empty());
        if (!got) break;
        ASSERT_TRUE(std::string(line.text, line.size) == copied) << "at " << a;
        ASSERT_EQ(line.loadEnd[-1], '\0');
        all += copied;
      }
      if (mostReturns == 0) {
        EXPECT_EQ(all, textModel(content));
      }
    }
    ::close(fdB);
  }
}

}  // namespace
