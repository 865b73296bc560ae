// A buffered writer over a file descriptor that remembers its first failure, so that a
// program can stop at once and say so instead of losing output silently. In text mode
// each line feed goes out as a carriage return and a line feed.
#ifndef PLATFORM_OUTPUT_STREAM_H_
#define PLATFORM_OUTPUT_STREAM_H_

#include <cstddef>
#include <cstring>

#include "platform/stream_mode.h"

namespace platform {

class OutputStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  // Writes to `fd`, which stays open and the caller's, in `mode`. When `lineBuffered`
  // is set, the buffer is emptied after every line ended with put() or endLine() (for
  // a terminal). Where the C runtime translates line ends (Windows), `fd` is switched
  // to binary mode, as the stream does what its mode asks by itself.
  explicit OutputStream(int fd, bool lineBuffered = false,
                        StreamMode mode = StreamMode::BINARY);
  ~OutputStream() { flush(); }
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write(const char* data, std::size_t size) {
    if (text_) {
      writeText(data, size);
    } else if (size <= kBufferSize - used_) {
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
    } else {
      writeLarge(data, size);
    }
  }
  void write(const char* text) { write(text, std::strlen(text)); }
  void put(char c) {
    if (c == '\n' && text_) putByte('\r');
    putByte(c);
    if (c == '\n' && lineBuffered_) flush();
  }
  // Ends a line: the place where a line-buffered stream empties its buffer.
  void endLine() { put('\n'); }

  // Room for a whole line of `size` bytes, its line feed included, right in the
  // buffer: the caller fills it and hands it back with commitLine(). Null when the line
  // cannot go in as it is (text mode, or longer than the buffer); the caller then
  // writes it piece by piece. Empties the buffer first when the line does not fit.
  char* reserveLine(std::size_t size) {
    if (text_ || size > kBufferSize) return nullptr;
    if (size > kBufferSize - used_) flush();
    return buffer_ + used_;
  }
  // Takes in the line written into the room from reserveLine(), up to `end`.
  void commitLine(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_);
    if (lineBuffered_) flush();
  }

  // Writes out what the buffer holds. Returns false when this or an earlier write
  // failed; error() then tells why. After a failure, output is discarded.
  bool flush();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  void putByte(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }
  void writeLarge(const char* data, std::size_t size);
  void writeText(const char* data, std::size_t size);
  // Writes `size` bytes straight to the descriptor unless a write has failed before.
  void writeOut(const char* data, std::size_t size);

  int fd_;
  bool lineBuffered_;
  bool text_;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace platform

#endif  // PLATFORM_OUTPUT_STREAM_H_
