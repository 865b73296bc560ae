// The reader under the field library: one read per buffer, positions kept in 64 bits.
#include "platform/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/descriptor.h"

namespace platform {

namespace {

#ifdef _WIN32

// The C runtime's calls take and return int counts and need _O_BINARY to leave bytes
// alone; seeks go through the 64-bit call.
int openDescriptor(const char* path) {
  return ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool isDirectory(int fd) {
  struct _stat64 info;
  return ::_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

std::int64_t seekTo(int fd, std::int64_t position, int whence) {
  return ::_lseeki64(fd, position, whence);
}

// Only a disk file can be positioned: the C runtime reports success for seeks on a
// pipe or the console, and later reads do not follow them.
bool isPositionable(int fd) {
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

#else

int openDescriptor(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

bool isDirectory(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t seekTo(int fd, std::int64_t position, int whence) {
  return ::lseek(fd, static_cast<off_t>(position), whence);
}

bool isPositionable(int) { return true; }

#endif

}  // namespace

int openForReading(const char* path) {
  int fd;
  do {
    fd = openDescriptor(path);
  } while (fd < 0 && errno == EINTR);
#ifdef _WIN32
  // Windows refuses to open a directory as a file and says only that access is denied.
  if (fd < 0 && errno == EACCES) {
    struct _stat64 info;
    if (::_stat64(path, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR)
      errno = EISDIR;
  }
#endif
  if (fd < 0) return -1;
  if (isDirectory(fd)) {
    closeDescriptor(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

InputStream::InputStream(int fd, StreamMode mode)
    : fd_(fd), text_(mode == StreamMode::TEXT) {
  setBinaryMode(fd);
  std::int64_t start = -1;
  if (isPositionable(fd)) {
    start = seekTo(fd, 0, SEEK_CUR);
  } else {
    errno = ESPIPE;
  }
  if (start < 0) {
    seekError_ = errno;
  } else {
    seekable_ = true;
    bufferStart_ = start;
  }
}

InputStream::~InputStream() {
  std::free(buffer_);
  std::free(textLine_);
}

// Reads more behind the bytes not yet delivered, which move to the buffer's start.
bool InputStream::fill() {
  if (atEnd_ || error_ != 0) return false;
  if (buffer_ == nullptr) {
    buffer_ = static_cast<char*>(std::malloc(bufferSize_ + 1));
    if (buffer_ == nullptr) {
      error_ = ENOMEM;
      return false;
    }
    capacity_ = bufferSize_;
  }
  ++bufferChanges_;
  std::size_t kept = length_ - next_;
  if (kept > 0 && next_ > 0) std::memmove(buffer_, buffer_ + next_, kept);
  bufferStart_ += static_cast<std::int64_t>(next_);
  length_ = kept;
  next_ = 0;
  buffer_[length_] = '\0';
  if (length_ == capacity_ && !growBuffer()) return false;
  long long got = readSome(fd_, buffer_ + length_, capacity_ - length_);
  if (got < 0) {
    error_ = errno;
    return false;
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  length_ += static_cast<std::size_t>(got);
  buffer_[length_] = '\0';
  return true;
}

// Doubles the buffer for a line longer than it.
bool InputStream::growBuffer() {
  std::size_t wanted = capacity_ <= (SIZE_MAX - 1) / 2 ? 2 * capacity_ : 0;
  char* grown =
      wanted != 0 ? static_cast<char*>(std::realloc(buffer_, wanted + 1)) : nullptr;
  if (grown == nullptr) {
    error_ = ENOMEM;
    return false;
  }
  buffer_ = grown;
  capacity_ = wanted;
  return true;
}

bool InputStream::readMore() {
  if (fill()) return true;
  // A line that could not be held is given up.
  if (error_ == ENOMEM) next_ = length_;
  return false;
}

bool InputStream::nextLine(LineView* line) {
  if (text_) return nextTextLine(line);
  std::size_t searched = 0;  // pending bytes known to hold no line feed
  bool last = false;         // nothing more can be read
  for (;;) {
    LineView rest = pending();
    const char* newline = nullptr;
    if (rest.size > searched) {
      newline = static_cast<const char*>(
          std::memchr(rest.text + searched, '\n', rest.size - searched));
    }
    if (newline != nullptr || (last && rest.size > 0)) {
      std::size_t size = newline != nullptr
                             ? static_cast<std::size_t>(newline - rest.text) + 1
                             : rest.size;
      *line = {rest.text, size, rest.loadEnd};
      consume(size);
      return true;
    }
    if (last) return false;
    searched = rest.size;
    last = !readMore();
  }
}

bool InputStream::nextTextLine(LineView* line) {
  std::size_t size = 0;
  for (;;) {
    if (textLineCapacity_ - size < 2) {
      std::size_t wanted = textLineCapacity_ == 0 ? 512 : 2 * textLineCapacity_;
      char* grown = textLineCapacity_ <= SIZE_MAX / 4
                        ? static_cast<char*>(std::realloc(textLine_, wanted))
                        : nullptr;
      if (grown == nullptr) {
        error_ = ENOMEM;
        return false;
      }
      textLine_ = grown;
      textLineCapacity_ = wanted;
    }
    std::size_t got = readLine(textLine_ + size, textLineCapacity_ - size);
    size += got;
    if (got == 0 || textLine_[size - 1] == '\n') break;
  }
  if (size == 0) return false;
  *line = {textLine_, size, textLine_ + size + 1};
  return true;
}

std::size_t InputStream::readLine(char* destination, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t room = capacity - 1;
  std::size_t copied = 0;
  if (text_) {
    copied = readTextLine(destination, room);
  } else {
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
  }
  destination[copied] = '\0';
  return copied;
}

std::size_t InputStream::readTextLine(char* destination, std::size_t room) {
  std::size_t copied = 0;
  while (copied < room) {
    if (next_ == length_ && !fill()) break;
    const char* start = buffer_ + next_;
    // Dropped carriage returns make the copy shorter than the bytes it consumes, so a
    // window of `room - copied` bytes always fits.
    std::size_t take = std::min(length_ - next_, room - copied);
    const void* marker = std::memchr(start, kEndMarker, take);
    if (marker != nullptr) take = static_cast<const char*>(marker) - start;
    const void* newline = std::memchr(start, '\n', take);
    if (newline != nullptr) take = static_cast<const char*>(newline) - start + 1;
    const char* end = start + take;
    for (const char* piece = start; piece < end;) {
      const void* cr = std::memchr(piece, '\r', end - piece);
      const char* stop = cr != nullptr ? static_cast<const char*>(cr) : end;
      std::memcpy(destination + copied, piece, stop - piece);
      copied += stop - piece;
      piece = cr != nullptr ? stop + 1 : end;
    }
    next_ += take;
    // The marker stays unread, so every later read ends there too.
    if (newline != nullptr || marker != nullptr) break;
  }
  return copied;
}

bool InputStream::cantPosition() const {
  errno = seekError_;
  return false;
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
  if (seekTo(fd_, position, SEEK_SET) < 0) return false;
  bufferStart_ = position;
  length_ = next_ = 0;
  return true;
}

}  // namespace platform
