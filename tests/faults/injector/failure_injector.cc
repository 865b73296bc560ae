// An interposing library for the fault tests, loaded with LD_PRELOAD into one run of a
// built program. It counts the program's reads, writes, seeks and allocations and can
// make one of them (or, for allocations, every one from then on) fail, be interrupted or
// move fewer bytes than asked. The programs themselves carry nothing for this.
//
// Only calls made once main has started count: the start-up of the dynamic loader, of
// the C library and of the C++ runtime (its emergency exception pool, the constructors
// of static objects) runs before main, out of reach of any program, and is left alone.
// Calls made after main returns (the destructors of static and thread-local objects)
// count. The calls that reach this library are those the program and the C++ runtime
// make through the dynamic linker; the C library's calls inside itself do not pass here,
// but for the allocations, which glibc routes through the interposed functions.
//
// Set in the environment of the run:
//   FAULT_KIND    read | write | seek | alloc: the kind of call that FAULT_AT counts
//   FAULT_AT      N: the Nth call of that kind is the one changed (unset or 0: none)
//   FAULT_ACTION  fail (the default): the call fails with FAULT_ERRNO;
//                 fail-exhausted: the call fails, and so does every allocation after
//                 it, as if memory ran out at that moment and stayed out;
//                 eintr: the call fails with EINTR and does nothing (reads and writes);
//                 short: a read moves at most one byte, a write half of its bytes
//   FAULT_ERRNO   the error number of a failure (default EIO, ENOMEM for allocations)
//   FAULT_REPORT  a file that gets "changed <kind> <call> <fd or size> <path>" when a
//                 call is changed, and when the program ends by returning from main or
//                 calling exit, "<kind> <count>" for each kind and "before-main <kind>
//                 <count>" for the calls left alone before main
//
// The library uses no allocation, no stdio and no call that could come back into it.

// The functions are defined here under their own names: no header may rename them to
// their 64-bit twins or wrap them in checking versions.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

enum Kind { READ, WRITE, SEEK, ALLOC, KIND_COUNT };
constexpr const char* kKindNames[KIND_COUNT] = {"read", "write", "seek", "alloc"};

enum Action { FAIL, FAIL_EXHAUSTED, INTERRUPT, SHORT };

struct Settings {
  bool configured = false;
  int kind = -1;  // none
  unsigned long at = 0;
  Action action = FAIL;
  int error = 0;  // 0: the kind's default
  const char* report = nullptr;
};

Settings settings;
bool inMain = false;
bool memoryExhausted = false;  // by a fail-exhausted change
unsigned long counts[KIND_COUNT] = {};
unsigned long countsBeforeMain[KIND_COUNT] = {};

unsigned long parseNumber(const char* text) {
  unsigned long value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<unsigned long>(*text - '0');
  }
  return value;
}

void configure() {
  settings.configured = true;
  const char* kind = std::getenv("FAULT_KIND");
  for (int k = 0; kind != nullptr && k < KIND_COUNT; ++k) {
    if (std::strcmp(kind, kKindNames[k]) == 0) settings.kind = k;
  }
  settings.at = parseNumber(std::getenv("FAULT_AT"));
  const char* action = std::getenv("FAULT_ACTION");
  if (action != nullptr) {
    if (std::strcmp(action, "fail-exhausted") == 0) settings.action = FAIL_EXHAUSTED;
    if (std::strcmp(action, "eintr") == 0) settings.action = INTERRUPT;
    if (std::strcmp(action, "short") == 0) settings.action = SHORT;
  }
  settings.error = static_cast<int>(parseNumber(std::getenv("FAULT_ERRNO")));
  settings.report = std::getenv("FAULT_REPORT");
}

// The report is written with raw system calls, so that nothing comes back through the
// functions this library replaces.
void appendToReport(const char* text, std::size_t size) {
  if (settings.report == nullptr) return;
  int saved = errno;
  long fd = ::syscall(SYS_openat, AT_FDCWD, settings.report,
                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::syscall(SYS_write, fd, text, size);
    ::syscall(SYS_close, fd);
  }
  errno = saved;
}

class Line {
 public:
  Line& text(const char* t) {
    while (*t != '\0' && size_ < sizeof buffer_ - 1) buffer_[size_++] = *t++;
    return *this;
  }
  Line& number(unsigned long value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0 && size_ < sizeof buffer_ - 1) buffer_[size_++] = digits[--n];
    return *this;
  }
  void append() {
    buffer_[size_++] = '\n';
    appendToReport(buffer_, size_);
  }

 private:
  char buffer_[4200];
  std::size_t size_ = 0;
};

// Counts a call of `kind`; returns whether this call is to be changed.
bool isChanged(Kind kind) {
  if (!inMain) {
    ++countsBeforeMain[kind];
    return false;
  }
  if (!settings.configured) configure();
  unsigned long call = ++counts[kind];
  if (kind == ALLOC && memoryExhausted) return true;
  if (kind != settings.kind || call != settings.at) return false;
  if (settings.action == FAIL_EXHAUSTED) memoryExhausted = true;
  return true;
}

// Says in the report which call was changed and, for a descriptor, what it refers to.
void reportChange(Kind kind, long fdOrSize) {
  if (kind != settings.kind || counts[kind] != settings.at) return;  // exhausted memory
  Line line;
  line.text("changed ").text(kKindNames[kind]).text(" ").number(counts[kind]).text(" ");
  line.number(static_cast<unsigned long>(fdOrSize));
  if (kind != ALLOC) {
    char link[32] = "/proc/self/fd/";
    std::size_t at = std::strlen(link);
    char digits[12];
    int n = 0;
    unsigned long fd = static_cast<unsigned long>(fdOrSize);
    do {
      digits[n++] = static_cast<char>('0' + fd % 10);
      fd /= 10;
    } while (fd != 0);
    while (n > 0) link[at++] = digits[--n];
    link[at] = '\0';
    char path[4096];
    long length = ::syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    line.text(" ").text(path);
  }
  line.append();
}

int failureError(int fallback) { return settings.error != 0 ? settings.error : fallback; }

void reportCounts() {
  if (!inMain) return;
  for (int k = 0; k < KIND_COUNT; ++k) {
    Line().text(kKindNames[k]).text(" ").number(counts[k]).append();
    Line().text("before-main ").text(kKindNames[k]).text(" ").number(countsBeforeMain[k]).append();
  }
}

using MainFunction = int (*)(int, char**, char**);
MainFunction realMain = nullptr;

int countingMain(int argc, char** argv, char** environment) {
  configure();
  inMain = true;
  return realMain(argc, argv, environment);
}

// Runs at exit: the library's destructor runs after those of the program's objects.
__attribute__((destructor)) void finish() { reportCounts(); }

}  // namespace

extern "C" {

// The C library calls main from here; the program's main is wrapped so that counting
// starts with it.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(),
                        void*);
  auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return start(countingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

ssize_t read(int fd, void* buffer, std::size_t size) {
  if (isChanged(READ)) {
    reportChange(READ, fd);
    if (settings.action == SHORT) {
      return ::syscall(SYS_read, fd, buffer, size < 1 ? size : 1);
    }
    errno = settings.action == INTERRUPT ? EINTR : failureError(EIO);
    return -1;
  }
  return ::syscall(SYS_read, fd, buffer, size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  if (isChanged(WRITE)) {
    reportChange(WRITE, fd);
    if (settings.action == SHORT) {
      return ::syscall(SYS_write, fd, data, size > 1 ? size / 2 : size);
    }
    errno = settings.action == INTERRUPT ? EINTR : failureError(EIO);
    return -1;
  }
  return ::syscall(SYS_write, fd, data, size);
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
  if (isChanged(SEEK)) {
    reportChange(SEEK, fd);
    // A seek is never interrupted and never moves part of the way: it fails or not.
    errno = settings.action == INTERRUPT ? EINTR : failureError(EINVAL);
    return -1;
  }
  return ::syscall(SYS_lseek, fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) noexcept { return lseek(fd, offset, whence); }

void* malloc(std::size_t size) noexcept {
  if (isChanged(ALLOC)) {
    reportChange(ALLOC, static_cast<long>(size));
    errno = failureError(ENOMEM);
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  if (isChanged(ALLOC)) {
    reportChange(ALLOC, static_cast<long>(count * size));
    errno = failureError(ENOMEM);
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  // realloc(p, 0) releases the block and allocates nothing that could fail.
  if (!(block != nullptr && size == 0) && isChanged(ALLOC)) {
    reportChange(ALLOC, static_cast<long>(size));
    errno = failureError(ENOMEM);
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  if (isChanged(ALLOC)) {
    reportChange(ALLOC, static_cast<long>(size));
    errno = failureError(ENOMEM);
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  int saved = errno;
  void* got = memalign(alignment, size);
  if (got == nullptr) {
    int error = errno;
    errno = saved;
    return error;
  }
  *block = got;
  return 0;
}

}  // extern "C"
