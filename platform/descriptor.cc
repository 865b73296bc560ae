/*
 * Puts each platform's single read or write call behind readOnce and writeOnce, so the loops in
 * readSome and writeAll are shared and judge a failure by errno alone.
 */
#include "platform/descriptor.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

#ifdef _WIN32

// The C runtime's calls take an unsigned count and return an int.
long long readOnce(int fd, void* buffer, std::size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

long long writeOnce(int fd, const void* data, std::size_t size) {
  // A 3 GiB request is cut to 2147483647 bytes here, and writeAll's loop sends the rest.
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

#else

long long readOnce(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

long long writeOnce(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

#endif

}  // namespace

long long readSome(int fd, void* buffer, std::size_t size) {
  long long got;
  do {
    got = readOnce(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  // InputStream stores errno as its error, where 0 means none, so a failure that left it 0 becomes
  // EIO.
  if (got < 0 && errno == 0) errno = EIO;
  return got;
}

int writeAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    long long done = writeOnce(fd, next, size);
    if (done < 0) {
      // An interrupted call took no bytes, so next and size still hold.
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    // A write that takes nothing would be tried forever.
    if (done == 0) return EIO;
    next += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

int checkOpen(int fd) {
#ifdef _WIN32
  struct _stat64 info;
  if (::_fstat64(fd, &info) == 0) return 0;
#else
  struct stat info;
  if (::fstat(fd, &info) == 0) return 0;
#endif
  // Returning 0 would mean open, so a failure without a number becomes EBADF.
  return errno != 0 ? errno : EBADF;
}

void closeDescriptor(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace platform
