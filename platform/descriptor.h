// Reading, writing and closing a file descriptor, the way every part of the programs
// does it: a call that a signal interrupts is made again, and a write goes on after a
// short write until every byte is out.
#ifndef PLATFORM_DESCRIPTOR_H_
#define PLATFORM_DESCRIPTOR_H_

#include <cstddef>

namespace platform {

// Reads up to `size` bytes of `fd` into `buffer`. Returns the number of bytes read, 0
// at the end of input, or -1 on failure with errno set (never 0).
long long readSome(int fd, void* buffer, std::size_t size);

// Writes all `size` bytes at `data` to `fd`. Returns 0 when every byte went out, else
// the error number of the write that failed (EIO when the system gave none); how many
// bytes went out before it is not said.
int writeAll(int fd, const void* data, std::size_t size);

// Returns 0 when `fd` is an open descriptor, else the error number that says why it
// cannot be used (EBADF for a closed one).
int checkOpen(int fd);

// Closes `fd`. A failure is not reported: nothing was written through it that a close
// could still lose.
void closeDescriptor(int fd);

}  // namespace platform

#endif  // PLATFORM_DESCRIPTOR_H_
