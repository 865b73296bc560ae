// The reader under the field library: one read(2) per buffer, positions kept in 64 bits.
#include "platform/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

int openForReading(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

InputStream::InputStream(int fd) : fd_(fd) {
  off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0) {
    seekError_ = errno;
  } else {
    seekable_ = true;
    bufferStart_ = start;
  }
}

InputStream::~InputStream() { std::free(buffer_); }

bool InputStream::fill() {
  if (atEnd_ || error_ != 0) return false;
  if (buffer_ == nullptr) {
    buffer_ = static_cast<char*>(std::malloc(kBufferSize));
    if (buffer_ == nullptr) {
      error_ = ENOMEM;
      return false;
    }
  }
  bufferStart_ += static_cast<std::int64_t>(length_);
  length_ = next_ = 0;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_, kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  length_ = static_cast<std::size_t>(got);
  return true;
}

std::size_t InputStream::readLine(char* destination, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t room = capacity - 1;
  std::size_t copied = 0;
  while (copied < room) {
    if (next_ == length_ && !fill()) break;
    const char* start = buffer_ + next_;
    std::size_t take = std::min(length_ - next_, room - copied);
    const void* newline = std::memchr(start, '\n', take);
    if (newline != nullptr) take = static_cast<const char*>(newline) - start + 1;
    std::memcpy(destination + copied, start, take);
    next_ += take;
    copied += take;
    if (newline != nullptr) break;
  }
  destination[copied] = '\0';
  return copied;
}

bool InputStream::tell(std::int64_t* position) const {
  if (!seekable_) {
    errno = seekError_;
    return false;
  }
  *position = bufferStart_ + static_cast<std::int64_t>(next_);
  return true;
}

bool InputStream::seek(std::int64_t position) {
  if (!seekable_) {
    errno = seekError_;
    return false;
  }
  atEnd_ = false;
  if (position >= bufferStart_ &&
      position <= bufferStart_ + static_cast<std::int64_t>(length_)) {
    next_ = static_cast<std::size_t>(position - bufferStart_);
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  bufferStart_ = position;
  length_ = next_ = 0;
  return true;
}

}  // namespace platform
