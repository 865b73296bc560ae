#include "filters/frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/error_text.h"
#include "platform/stream_mode.h"

namespace filters {

namespace {

// Large enough that a file is read in few calls, small enough that a block and its
// output stay in the processor's cache. A pipe or a terminal delivers less per read.
constexpr std::size_t kBlockSize = std::size_t{1} << 17;

// Writes the message of a failed read or write to standard error in one piece.
int reportFailure(const char* programName, const char* what, int error) {
  std::string message = std::string(programName) + ":  Can't " + what + ": " +
                        platform::describeError(error) + "\n";
  // Nothing is left to tell anyone if standard error fails too.
  platform::writeAll(2, message.data(), message.size());
  return 1;
}

// Says that memory ran out, without asking for any: the message is put together in a
// fixed buffer.
int reportNoMemory(const char* programName) {
  static const char kWhat[] = ":  out of memory!\n";
  char message[128];
  std::size_t nameLength = std::strlen(programName);
  if (nameLength > sizeof message - sizeof kWhat)
    nameLength = sizeof message - sizeof kWhat;
  std::copy_n(programName, nameLength, message);
  std::copy_n(kWhat, sizeof kWhat - 1, message + nameLength);
  platform::writeAll(2, message, nameLength + sizeof kWhat - 1);
  return 1;
}

int filterStream(const char* programName, int inFd, int outFd,
                 const BlockFilter& filter) {
  // Held statically, so that a run needs no memory that could fail to come.
  static unsigned char in[kBlockSize];
  static unsigned char out[kBlockSize + 1];
  for (;;) {
    long long got = platform::readSome(inFd, in, kBlockSize);
    if (got < 0) return reportFailure(programName, "read standard input", errno);
    if (got == 0) return 0;
    std::size_t size = static_cast<std::size_t>(got);
    const void* marker = std::memchr(in, platform::kEndMarker, size);
    if (marker != nullptr) {
      size = static_cast<std::size_t>(static_cast<const unsigned char*>(marker) - in);
    }
    std::size_t produced = filter(in, size, out);
    if (int error = platform::writeAll(outFd, out, produced); error != 0) {
      return reportFailure(programName, "write standard output", error);
    }
    if (marker != nullptr) return 0;
  }
}

}  // namespace

void setUpStreams(int inFd, int outFd) {
  if (!platform::isConsole(inFd)) platform::setBinaryMode(inFd);
  if (!platform::isConsole(outFd)) platform::setBinaryMode(outFd);
}

int runFilter(const char* programName, int inFd, int outFd, const BlockFilter& filter) {
  setUpStreams(inFd, outFd);
  try {
    return filterStream(programName, inFd, outFd, filter);
  } catch (const std::bad_alloc&) {
    // Whatever was filtered is written already; the run ends with the message.
    return reportNoMemory(programName);
  }
}

}  // namespace filters
