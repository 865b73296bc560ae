// A buffered writer over a file descriptor that remembers its first failure, so that a
// program can stop at once and say so instead of losing output silently.
#ifndef PLATFORM_OUTPUT_STREAM_H_
#define PLATFORM_OUTPUT_STREAM_H_

#include <cstddef>
#include <cstring>

namespace platform {

class OutputStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  // Writes to `fd`, which stays open and the caller's. When `lineBuffered` is set, the
  // buffer is emptied after every line feed (for a terminal).
  explicit OutputStream(int fd, bool lineBuffered = false)
      : fd_(fd), lineBuffered_(lineBuffered) {}
  ~OutputStream() { flush(); }
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write(const char* data, std::size_t size) {
    if (size <= kBufferSize - used_) {
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
    } else {
      writeLarge(data, size);
    }
  }
  void write(const char* text) { write(text, std::strlen(text)); }
  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
    if (c == '\n' && lineBuffered_) flush();
  }
  // Ends a line: the place where a line-buffered stream empties its buffer.
  void endLine() { put('\n'); }

  // Writes out what the buffer holds. Returns false when this or an earlier write
  // failed; error() then tells why. After a failure, output is discarded.
  bool flush();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  void writeLarge(const char* data, std::size_t size);
  bool writeAll(const char* data, std::size_t size);

  int fd_;
  bool lineBuffered_;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace platform

#endif  // PLATFORM_OUTPUT_STREAM_H_
