// The inner loop the two machines share: passing over a run of bytes that do not steer
// the machine, writing each one out as the current state wants (copied, blanked, or
// blanked with line breaks kept), and stopping at the first byte that does steer it.
// Most of a source file is such runs, so this is where the filters spend their time;
// on x86-64 it works 16 bytes at a time.
#ifndef FILTERS_RUN_SCAN_H_
#define FILTERS_RUN_SCAN_H_

#include <bit>
#include <cstddef>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FILTERS_SCALAR_ONLY)
#define FILTERS_USE_SSE2 1
#include <emmintrin.h>
#endif

namespace filters {

// How a run is written out.
enum class RunOutput {
  COPY,               // every byte unchanged (comment and string text)
  BLANK,              // every byte a blank (character literals)
  BLANK_KEEP_BREAKS,  // a blank for every byte but LF and CR, which stay (code)
};

// The bytes that end a run: up to five, given once and reused for a whole state.
struct StopSet {
  unsigned char bytes[5];
  int count;
};

constexpr bool isStop(const StopSet& stops, unsigned char c) {
  for (int i = 0; i < stops.count; ++i) {
    if (stops.bytes[i] == c) return true;
  }
  return false;
}

template <RunOutput kind>
inline unsigned char runByte(unsigned char c) {
  if constexpr (kind == RunOutput::COPY) {
    return c;
  } else if constexpr (kind == RunOutput::BLANK) {
    return ' ';
  } else {
    return (c == '\n' || c == '\r') ? c : ' ';
  }
}

// Writes the bytes of [p, end) that come before the first byte of `stops` to `out` as
// `kind` says, advancing `out` past them. Returns the position of that stop byte, or
// `end` when the run reaches it. Up to 15 bytes after the run may be written too, but
// never more than `end - p` bytes from where `out` started; whatever the caller writes
// next goes over them.
template <RunOutput kind>
inline const unsigned char* passRun(const unsigned char* p, const unsigned char* end,
                                    unsigned char*& out, const StopSet& stops) {
#ifdef FILTERS_USE_SSE2
  __m128i want[5];
  for (int i = 0; i < 5; ++i) {
    want[i] = _mm_set1_epi8(static_cast<char>(stops.bytes[i < stops.count ? i : 0]));
  }
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_cmpeq_epi8(bytes, want[0]);
    // Unused slots repeat the first stop byte, so comparing all five is always right.
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, want[1]));
    if (stops.count > 2) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, want[2]));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, want[3]));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, want[4]));
    }
    __m128i written;
    if constexpr (kind == RunOutput::COPY) {
      written = bytes;
    } else if constexpr (kind == RunOutput::BLANK) {
      written = blank;
    } else {
      __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed),
                                    _mm_cmpeq_epi8(bytes, carriageReturn));
      written =
          _mm_or_si128(_mm_and_si128(breaks, bytes), _mm_andnot_si128(breaks, blank));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), written);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      int ahead = std::countr_zero(mask);
      out += ahead;
      return p + ahead;
    }
    p += 16;
    out += 16;
  }
#endif
  while (p < end && !isStop(stops, *p)) *out++ = runByte<kind>(*p++);
  return p;
}

}  // namespace filters

#endif  // FILTERS_RUN_SCAN_H_
