// A copy for the short pieces that lines are made of: keys, fields, separators. For
// them the call into the C library costs more than the copy itself.
#ifndef JOIN_COPY_BYTES_H_
#define JOIN_COPY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `size` bytes from `from` to `to`, which do not overlap. Reads and writes
// only those bytes.
inline void copyBytes(char* to, const char* from, std::size_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    // Two eight-byte pieces that overlap in the middle.
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size > 0) {
    // One to three bytes: the first, the last and the middle one.
    to[0] = from[0];
    to[size - 1] = from[size - 1];
    to[size / 2] = from[size / 2];
  }
}

#endif  // JOIN_COPY_BYTES_H_
