// How two join keys are ordered: byte by byte, the bytes as unsigned values (-u, the
// default) or as signed ones (-s). Keys are compared where they lie in the line, by
// their lengths and bytes, eight bytes at a time.
#ifndef JOIN_KEY_ORDER_H_
#define JOIN_KEY_ORDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

enum class KeyOrder {
  UNSIGNED,  // bytes 0x01 to 0xFF in that order
  SIGNED,    // bytes 0x80 to 0xFF (-128 to -1) before 0x01 to 0x7F
};

namespace key_order_internal {

// The eight bytes of a little-endian word in the other order (compilers make one
// instruction of it).
inline std::uint64_t bigEndian(std::uint64_t x) {
  x = ((x & 0x00FF00FF00FF00FFu) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFu);
  x = ((x & 0x0000FFFF0000FFFFu) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFu);
  return (x << 32) | (x >> 32);
}

// Orders two different eight-byte pieces of keys by their first differing byte.
inline int compareWords(std::uint64_t x, std::uint64_t y, bool signedBytes) {
  if constexpr (std::endian::native == std::endian::little) {
    x = bigEndian(x);
    y = bigEndian(y);
  }
  if (signedBytes) {
    // Flipping each byte's top bit orders signed bytes as unsigned ones.
    x ^= 0x8080808080808080u;
    y ^= 0x8080808080808080u;
  }
  return x < y ? -1 : 1;
}

// Orders two keys whose first `shorter` bytes are equal by their lengths: a key that
// is a prefix of the other compares as if it went on with a byte 0.
inline int compareLengths(const char* a, std::size_t aSize, const char* b,
                          std::size_t bSize, std::size_t shorter, bool signedBytes) {
  if (aSize == bSize) return 0;
  // The longer key goes on with a byte that is not 0: as a signed value it may lie
  // below the shorter key's end.
  int next =
      signedBytes ? static_cast<signed char>(aSize < bSize ? b[shorter] : a[shorter]) : 1;
  return (aSize < bSize) == (next > 0) ? -1 : 1;
}

// compareKeys for keys of which one is shorter than eight bytes.
[[gnu::noinline]] inline int compareShortKeys(const char* a, std::size_t aSize,
                                              const char* b, std::size_t bSize,
                                              bool signedBytes) {
  std::size_t shorter = aSize < bSize ? aSize : bSize;
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) {
      if (signedBytes) {
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]) ? -1 : 1;
      }
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return compareLengths(a, aSize, b, bSize, shorter, signedBytes);
}

}  // namespace key_order_internal

// Orders key `a` of `aSize` bytes and key `b` of `bSize` bytes under `order`:
// negative, zero or positive. Keys hold no byte 0 (a line's text ends at one), and a
// key that is a prefix of the other compares as if it went on with a byte 0. Reads
// only the bytes of the two keys. Eight bytes at a time, the last piece overlapping
// the one before; keys are mostly short, so inline this beats a call.
inline int compareKeys(const char* a, std::size_t aSize, const char* b, std::size_t bSize,
                       KeyOrder order) {
  using namespace key_order_internal;
  const bool signedBytes = order == KeyOrder::SIGNED;
  std::size_t shorter = aSize < bSize ? aSize : bSize;
  if (shorter < 8) return compareShortKeys(a, aSize, b, bSize, signedBytes);
  std::uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  if (x != y) return compareWords(x, y, signedBytes);
  if (shorter > 16) {
    for (std::size_t i = 8; i + 8 < shorter; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return compareWords(x, y, signedBytes);
    }
  }
  std::memcpy(&x, a + shorter - 8, 8);
  std::memcpy(&y, b + shorter - 8, 8);
  if (x != y) return compareWords(x, y, signedBytes);
  return compareLengths(a, aSize, b, bSize, shorter, signedBytes);
}

#endif  // JOIN_KEY_ORDER_H_
