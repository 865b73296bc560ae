// The plain field scan, shared by the record split and the in-place line split: it
// looks for the first byte that ends a field (a delimiter, or a byte that ends the
// text) 16 bytes at a time, with 32-byte steps for long fields where the processor has
// them, and byte by byte through the table where a full load would leave the buffer.
// Not part of the public header.
#ifndef FIELDS_STOP_SCAN_H_
#define FIELDS_STOP_SCAN_H_

#include <bit>
#include <cstddef>

#include "fields/record_block.h"
#include "fields/split.h"

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FIELDS_SCALAR_ONLY)
#define FIELDS_USE_SSE2 1
#include <emmintrin.h>
// 32-byte steps need the compiler's per-function target switch and a run-time test of
// the processor. Not on Windows, where GCC does not keep 32-byte stack slots aligned.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define FIELDS_USE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace fields_internal {

// The kind in use, set by useScanKind().
extern ScanKind activeScanKind;

inline const char* findStopByTable(const char* p, const unsigned char* byteClass) {
  while (byteClass[static_cast<unsigned char>(*p)] == ORDINARY) ++p;
  return p;
}

#if FIELDS_USE_AVX2
// Passes over 32-byte blocks free of stop bytes. Returns the first stop byte, or the
// place where fewer than 32 bytes of room are left.
const char* passLongRun(const char* p, const char* loadEnd, const unsigned char* stops);
#endif

// The vectors of one split's stop bytes. Unused slots repeat the NUL, so comparing
// with all of them is always right; sets of up to three stop bytes need four, a single
// one two.
struct StopVectors {
#if FIELDS_USE_SSE2
  __m128i want[DelimiterTable::kMostStops];
  int compares;
#endif
  const unsigned char* stops;
  const unsigned char* byteClass;
  ScanKind kind;

  StopVectors(const DelimiterTable& table, ScanKind chosen)
      : stops(table.stops),
        byteClass(table.byteClass),
        kind(table.stopCount == 0 ? ScanKind::SCALAR : chosen) {
#if FIELDS_USE_SSE2
    compares = table.stopCount <= 2 ? 2 : table.stopCount <= 4 ? 4 : 8;
    for (int i = 0; i < compares; ++i) {
      want[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(table.stopRows[i]));
    }
#endif
  }

#if FIELDS_USE_SSE2
  unsigned mask16(const char* p) const {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, want[0]), _mm_cmpeq_epi8(bytes, want[1]));
    if (compares > 2) {
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, want[2]),
                                             _mm_cmpeq_epi8(bytes, want[3])));
      if (compares > 4) {
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, want[4]),
                                               _mm_cmpeq_epi8(bytes, want[5])));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, want[6]),
                                               _mm_cmpeq_epi8(bytes, want[7])));
      }
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
#endif

  // The last block looked at and its stop bytes. A line's fields are looked for in
  // order, so one load serves every field that ends in the same 16 bytes.
  const char* base = nullptr;
  unsigned mask = 0;

  // The first stop byte at or after `p`; `p` never moves back. A byte that ends the
  // text lies before `loadEnd`; no load reaches `loadEnd` or beyond.
  const char* findStop(const char* p, [[maybe_unused]] const char* loadEnd) {
#if FIELDS_USE_SSE2
    if (kind != ScanKind::SCALAR) {
      std::ptrdiff_t offset = p - base;
      if (base != nullptr && offset >= 0 && offset < 16) {
        unsigned ahead = mask & (~0u << offset);
        if (ahead != 0) return base + std::countr_zero(ahead);
        p = base + 16;
      }
      while (loadEnd - p >= 16) {
        base = p;
        mask = mask16(p);
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
#if FIELDS_USE_AVX2
        if (kind == ScanKind::AVX2 && loadEnd - p >= 64)
          p = passLongRun(p, loadEnd, stops);
#endif
      }
      base = nullptr;
    }
#endif
    return findStopByTable(p, byteClass);
  }
};

}  // namespace fields_internal

#endif  // FIELDS_STOP_SCAN_H_
