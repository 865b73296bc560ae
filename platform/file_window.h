// A window on a regular file: a part of it mapped into memory, read-only, so that its
// bytes are read where the system keeps them instead of being copied. A page of NULs
// follows the window's bytes.
//
// A file that shrinks while mapped would make the read of a page past its new end
// fail with a bus error, which ends a program. The window guards against it: such a
// page reads as NULs instead, and the window says that it was cut short, so that the
// reader can report a failure rather than deliver bytes the file no longer has.
//
// Where the system has no such mapping (Windows) no window can be opened, and readers
// copy the file as before.
#ifndef PLATFORM_FILE_WINDOW_H_
#define PLATFORM_FILE_WINDOW_H_

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace platform {

class FileWindow {
 public:
  FileWindow() = default;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;
  ~FileWindow() { close(); }

  // The size of `fd` when it is a regular file, or -1 (errno set) when it cannot be
  // mapped at all: another kind of file, or no mapping on this system.
  static std::int64_t mappableSize(int fd);
  // The granularity of a window's start: offsets are multiples of it.
  static std::size_t granularity();

  // Maps `size` bytes of `fd` from `offset` (a multiple of granularity()), which lie
  // within the file, in place of the window open before. Returns false, the window
  // before kept, when it cannot (errno set).
  bool open(int fd, std::int64_t offset, std::size_t size);
  void close();

  // The window's first byte; its `size` bytes are followed by at least one NUL.
  const char* bytes() const { return bytes_; }
  // True once a page of the window was found gone: the file shrank.
  bool cutShort() const { return *cut_ != 0; }

 private:
  char* bytes_ = nullptr;
  // These two serve the POSIX mapping only.
  [[maybe_unused]] std::size_t span_ = 0;  // the bytes mapped, the page of NULs included
  [[maybe_unused]] int slot_ = -1;         // the window's entry in the guard's list
  // The guard's flag for this window; a flag that is never set when none is open.
  const volatile std::sig_atomic_t* cut_ = &kNeverCut;
  static const volatile std::sig_atomic_t kNeverCut;
};

}  // namespace platform

#endif  // PLATFORM_FILE_WINDOW_H_
