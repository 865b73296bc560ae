// The frame both filters run in: it sets up standard input and output, reads the input
// in blocks as it arrives, cuts it at the end marker (byte 26), hands each block to a
// machine and writes what the machine gives at once, so that a line typed at a terminal
// or written into a pipe comes out without waiting for more. Memory use is fixed. It
// prints nothing but the one message that says a read or a write failed.
#ifndef FILTERS_FRAME_H_
#define FILTERS_FRAME_H_

#include <cstddef>
#include <functional>

namespace filters {

// A machine as the frame sees it: filters the `size` bytes at `in` into `out`, which has
// room for `size` + 1 bytes, and returns how many it wrote. None of the bytes is the end
// marker (platform::kEndMarker): reading it is the same as reaching the end of the
// input, so neither it nor anything after it is filtered. The machine keeps its state
// from one call to the next.
using BlockFilter = std::function<std::size_t(const unsigned char* in, std::size_t size,
                                              unsigned char* out)>;

// Switches `inFd` and `outFd` to binary mode unless they are the console; on systems
// that do not translate line ends this does nothing.
void setUpStreams(int inFd, int outFd);

// Sets up the streams, then filters `inFd` into `outFd` through `filter` until the end
// of the input or the first end marker. Returns 0 after a complete run. When a read
// fails, writes what the bytes read before it gave, then the message
// "<programName>:  Can't read standard input: <description>" on standard error, and
// returns 1; when a write fails, stops at once with the message "<programName>:  Can't
// write standard output: <description>" and returns 1; when memory runs out (`filter`
// throws std::bad_alloc), keeps what was written and ends with "<programName>:  out of
// memory!" and 1. Its blocks are static, so that a run needs no memory of the heap;
// only one run may go on at a time.
int runFilter(const char* programName, int inFd, int outFd, const BlockFilter& filter);

}  // namespace filters

#endif  // FILTERS_FRAME_H_
