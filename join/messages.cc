#include "join/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"

namespace {

void writeError(const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t done = ::write(2, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // nowhere left to report to
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

std::string systemErrorLine(const char* text, int error) {
  return std::string(text) + ": " + platform::describeError(error) + "\n";
}

}  // namespace

void printUsage() {
  writeError("Usage:  matchup [-an] [-e s] [-jn m] [-o n.m ...] [-tc] file1 file2\n");
}

void printOutOfMemory() { writeError("matchup:  out of memory!\n"); }

void printSystemError(const char* text, int error) {
  writeError(systemErrorLine(text, error));
}

void printCantSeek(int error) {
  writeError("matchup:  Can't seek file " + systemErrorLine("2", error));
}

void printCantWrite(int error) {
  writeError("matchup:  Can't write standard output: " +
             std::string(platform::describeError(error)) + "\n");
}

void printNotSorted(int file, unsigned long long line) {
  writeError("matchup:  file " + std::to_string(file) + " is not sorted on its join field: line " +
             std::to_string(line) + "\n");
}
