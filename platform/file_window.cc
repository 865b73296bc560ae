// The mapping of a window and the guard against a file that shrinks under it. The
// guard is a handler of the bus error: it knows the windows open and, for a fault in
// one of them, maps NULs over the window from the faulting page on and sets the
// window's flag; the read that faulted then goes on and reads NULs. A fault anywhere
// else is left to the handler that was there before.
#include "platform/file_window.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#endif

namespace platform {

const volatile std::sig_atomic_t FileWindow::kNeverCut = 0;

#ifdef _WIN32

std::int64_t FileWindow::mappableSize(int) {
  errno = ENOSYS;
  return -1;
}
std::size_t FileWindow::granularity() { return 4096; }
bool FileWindow::open(int, std::int64_t, std::size_t) {
  errno = ENOSYS;
  return false;
}
void FileWindow::close() {}

#else

namespace {

// A window open, as the handler sees it. The span is set before the start and the
// start cleared before the window goes, so the handler never sees a span that is not
// the start's.
struct GuardedWindow {
  std::atomic<char*> start{nullptr};
  std::atomic<std::size_t> span{0};
  volatile std::sig_atomic_t cut = 0;
};

// Two windows a stream at most (the old one goes once the new one is open); a window
// that finds no place is not opened, and its stream copies the file instead.
constexpr int kGuardedWindows = 16;
GuardedWindow guardedWindows[kGuardedWindows];
std::size_t pageSize = 0;
struct sigaction previousAction;
bool guardInstalled = false;

void onBusError(int, siginfo_t* info, void*) {
  char* at = static_cast<char*>(info->si_addr);
  for (GuardedWindow& window : guardedWindows) {
    char* start = window.start.load(std::memory_order_acquire);
    const std::size_t span = window.span.load(std::memory_order_relaxed);
    if (start == nullptr || at < start || at >= start + span) continue;
    char* page = start + static_cast<std::size_t>(at - start) / pageSize * pageSize;
    if (::mmap(page, static_cast<std::size_t>(start + span - page), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      window.cut = 1;
      return;
    }
    break;
  }
  // Not a window's fault: the read is made again under the handler from before.
  ::sigaction(SIGBUS, &previousAction, nullptr);
}

bool installGuard() {
  if (guardInstalled) return true;
  struct sigaction action = {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &previousAction) != 0) return false;
  guardInstalled = true;
  return true;
}

// Reads the `size` bytes of `fd` at `offset` into `into`. Returns false when the file
// ended before them (it shrank) or the read failed; the bytes not read are left alone.
bool readAt(int fd, char* into, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace

std::int64_t FileWindow::mappableSize(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = ENODEV;
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

std::size_t FileWindow::granularity() {
  if (pageSize == 0) pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return pageSize;
}

bool FileWindow::open(int fd, std::int64_t offset, std::size_t size) {
  const std::size_t page = granularity();
  if (size > SIZE_MAX - 2 * page) {
    errno = ENOMEM;
    return false;
  }
  int slot = 0;
  while (slot < kGuardedWindows && guardedWindows[slot].start.load() != nullptr) ++slot;
  if (slot == kGuardedWindows) {
    errno = EMFILE;
    return false;
  }
  if (!installGuard()) return false;
  // Whole pages are mapped from the file. The bytes of a last page that the file fills
  // only in part are copied into memory of the window's own, which ends in NULs: a
  // file that grows cannot change the NUL after the window's bytes.
  const std::size_t mapped = size / page * page;
  const std::size_t span = mapped + (size - mapped + page) / page * page;
  void* area =
      ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  char* start = static_cast<char*>(area);
  const bool whole = readAt(fd, start + mapped, size - mapped,
                            offset + static_cast<std::int64_t>(mapped));
  if (::mprotect(start + mapped, span - mapped, PROT_READ) != 0 ||
      (mapped > 0 &&
       ::mmap(start, mapped, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd,
              static_cast<off_t>(offset)) == MAP_FAILED)) {
    const int error = errno;
    ::munmap(area, span);
    errno = error;
    return false;
  }
  close();
  GuardedWindow& guarded = guardedWindows[slot];
  guarded.cut = whole ? 0 : 1;
  guarded.span.store(span, std::memory_order_relaxed);
  guarded.start.store(start, std::memory_order_release);
  bytes_ = start;
  span_ = span;
  slot_ = slot;
  cut_ = &guarded.cut;
  return true;
}

void FileWindow::close() {
  if (bytes_ == nullptr) return;
  guardedWindows[slot_].start.store(nullptr, std::memory_order_release);
  ::munmap(bytes_, span_);
  bytes_ = nullptr;
  span_ = 0;
  slot_ = -1;
  cut_ = &kNeverCut;
}

#endif

}  // namespace platform
