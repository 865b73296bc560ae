#include "platform/output_stream.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

long long writeSome(int fd, const char* data, std::size_t size) {
#ifdef _WIN32
  // The C runtime's write takes an unsigned count and returns an int.
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
  return ::write(fd, data, size);
#endif
}

}  // namespace

OutputStream::OutputStream(int fd, bool lineBuffered, StreamMode mode)
    : fd_(fd), lineBuffered_(lineBuffered), text_(mode == StreamMode::TEXT) {
#ifdef _WIN32
  ::_setmode(fd, _O_BINARY);
#endif
}

bool OutputStream::writeAll(const char* data, std::size_t size) {
  if (error_ != 0) return false;
  while (size > 0) {
    long long done = writeSome(fd_, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool OutputStream::flush() {
  std::size_t pending = used_;
  used_ = 0;
  if (pending > 0) writeAll(buffer_, pending);
  return error_ == 0;
}

void OutputStream::writeLarge(const char* data, std::size_t size) {
  // Fill the buffer first so that output stays in order, then write big pieces directly.
  std::size_t head = kBufferSize - used_;
  std::memcpy(buffer_ + used_, data, head);
  used_ = kBufferSize;
  flush();
  data += head;
  size -= head;
  if (size >= kBufferSize) {
    writeAll(data, size);
  } else {
    std::memcpy(buffer_, data, size);
    used_ = size;
  }
}

void OutputStream::writeText(const char* data, std::size_t size) {
  const char* end = data + size;
  while (data < end) {
    const void* newline = std::memchr(data, '\n', end - data);
    const char* stop = newline != nullptr ? static_cast<const char*>(newline) : end;
    std::size_t piece = stop - data;
    if (piece <= kBufferSize - used_) {
      std::memcpy(buffer_ + used_, data, piece);
      used_ += piece;
    } else {
      writeLarge(data, piece);
    }
    if (newline == nullptr) break;
    putByte('\r');
    putByte('\n');
    data = stop + 1;
  }
}

}  // namespace platform
