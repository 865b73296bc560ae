// What the fuzz targets share: a reader that takes a run's settings from the front of
// its input, a check that aborts with a message (a finding under libFuzzer and in the
// corpus replay alike), and in-memory files that the platform streams can read.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,        \
                   #condition);                                                    \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// Takes settings byte by byte from the front of the input (0 once it is used up) and
// hands out the rest as the text to work on, so that the fuzzer mutates both.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t takeByte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  // One of the `count` values of `choices`, chosen by the next byte.
  template <typename T, std::size_t count>
  T pick(const T (&choices)[count]) {
    return choices[takeByte() % count];
  }

  // A text of up to `longest` bytes, its length given by the next byte.
  std::string takeString(std::size_t longest) {
    std::size_t length = takeByte() % (longest + 1);
    if (length > size_) length = size_;
    std::string text(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return text;
  }

  std::string takeRest() {
    std::string text(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// An anonymous in-memory file holding `content`, positioned at its start; -1 when the
// system cannot make one. The caller closes it.
inline int makeMemoryFile(const std::string& content) {
  int fd = ::memfd_create("fuzz", 0);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t written = ::write(fd, content.data() + done, content.size() - done);
    if (written <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(written);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The whole content of the descriptor `fd`, read from its start.
inline std::string readMemoryFile(int fd) {
  std::string content;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

#endif  // FUZZ_FUZZ_SUPPORT_H_
