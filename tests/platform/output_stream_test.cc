// The writer in both modes, against a plain model of the bytes each mode writes.
#include "platform/output_stream.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using platform::OutputStream;
using platform::StreamMode;

std::string withCrLf(const std::string& text) {
  std::string written;
  for (char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

// Runs `write` on a stream over a new file and returns what reached the file.
std::string written(StreamMode mode, const std::function<void(OutputStream&)>& write) {
  TempDir dir;
  std::string path = dir.file("out");
#ifdef _WIN32
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0600);
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
  EXPECT_GE(fd, 0);
  {
    OutputStream out(fd, false, mode);
    write(out);
    EXPECT_TRUE(out.flush());
  }
  ::close(fd);
  return readFile(path);
}

TEST(OutputStream, TextModeWritesLineFeedsAsCrLf) {
  std::string file = written(StreamMode::TEXT, [](OutputStream& out) {
    out.write("a b\nc");
    out.put(',');
    out.put('\n');
    out.endLine();
    out.write("\r\n\x1a");
  });
  EXPECT_EQ(file, "a b\r\nc,\r\n\r\n\r\r\n\x1a");
}

TEST(OutputStream, BinaryModeWritesBytesUnchanged) {
  std::string file = written(StreamMode::BINARY, [](OutputStream& out) {
    out.write("a\nb\r\n");
    out.endLine();
  });
  EXPECT_EQ(file, "a\nb\r\n\n");
}

// Random pieces, some larger than the buffer and some one byte at a time, come out as
// the model says in both modes.
TEST(OutputStream, AgreesWithModel) {
  std::mt19937 random(10);
  for (StreamMode mode : {StreamMode::TEXT, StreamMode::BINARY}) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      std::string file = written(mode, [&](OutputStream& out) {
        for (int piece = 0; piece < 30; ++piece) {
          std::size_t size = random() % 4 == 0 ? random() % (3 * OutputStream::kBufferSize)
                                               : random() % 20;
          std::string bytes;
          for (std::size_t i = 0; i < size; ++i) bytes += "ab\n\r"[random() % 4];
          if (size == 1) {
            out.put(bytes[0]);
          } else {
            out.write(bytes.data(), bytes.size());
          }
          text += bytes;
        }
      });
      ASSERT_EQ(file, mode == StreamMode::TEXT ? withCrLf(text) : text) << "round " << round;
    }
  }
}

}  // namespace
