/*
 * Gathers output in a fixed buffer and passes it to the descriptor through writeOut() alone, so
 * the first error sticks and later bytes are dropped.
 */
#include "platform/output_stream.h"

#include "platform/console.h"
#include "platform/descriptor.h"

namespace platform {

OutputStream::OutputStream(int fd, bool lineBuffered, StreamMode mode)
    : fd_(fd), lineBuffered_(lineBuffered), text_(mode == StreamMode::TEXT) {
  setBinaryMode(fd);
}

void OutputStream::writeOut(const char* data, std::size_t size) {
  if (error_ == 0) error_ = writeAll(fd_, data, size);
}

bool OutputStream::flush() {
  std::size_t pending = used_;
  // Emptied even when the write fails, since putByte() and writeLarge() count on free room after a
  // flush.
  used_ = 0;
  if (pending > 0) writeOut(buffer_, pending);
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
    writeOut(data, size);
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
    // putByte() rather than put(), which would add a second carriage return.
    putByte('\r');
    putByte('\n');
    data = stop + 1;
  }
}

}  // namespace platform
