#include "join/messages.h"

#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/error_text.h"

namespace {

// Takes a view, so that a message given as a literal needs no memory: "out of memory!"
// must come out when there is none left.
void writeError(int errorFd, std::string_view text) {
  // Nowhere is left to report to when standard error fails too.
  platform::writeAll(errorFd, text.data(), text.size());
}

std::string systemErrorLine(const char* text, int error) {
  return std::string(text) + ": " + platform::describeError(error) + "\n";
}

}  // namespace

void printUsage(int errorFd) {
  writeError(errorFd,
             "Usage:  matchup [-an] [-e s] [-jn m] [-o n.m ...] [-tc] file1 file2\n");
}

void printOutOfMemory(int errorFd) { writeError(errorFd, "matchup:  out of memory!\n"); }

void printSystemError(int errorFd, const char* text, int error) {
  writeError(errorFd, systemErrorLine(text, error));
}

void printCantSeek(int errorFd, int error) {
  writeError(errorFd, "matchup:  Can't seek file " + systemErrorLine("2", error));
}

void printCantWrite(int errorFd, int error) {
  writeError(errorFd, "matchup:  Can't write standard output: " +
                          std::string(platform::describeError(error)) + "\n");
}

void printNotSorted(int errorFd, int file, unsigned long long line) {
  writeError(errorFd, "matchup:  file " + std::to_string(file) +
                          " is not sorted on its join field: line " +
                          std::to_string(line) + "\n");
}
