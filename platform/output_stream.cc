#include "platform/output_stream.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool OutputStream::writeAll(const char* data, std::size_t size) {
  if (error_ != 0) return false;
  while (size > 0) {
    ssize_t done = ::write(fd_, data, size);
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

}  // namespace platform
