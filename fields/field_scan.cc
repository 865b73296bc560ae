// The fills of a block's masks: one through the byte table, one per kind of vector
// instructions. Each vector fill is instantiated for the number of delimiters it
// compares with, so that a set of one or two bytes costs no more than its compares.
#include "fields/field_scan.h"

#include <bit>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FIELDS_SCALAR_ONLY)
#define FIELDS_USE_SSE2 1
#include <emmintrin.h>
// AVX2 needs the compiler's per-function target switch and a run-time test of the
// processor. Not on Windows, where GCC does not keep 32-byte stack slots aligned.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define FIELDS_USE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace fields_internal {

void DelimiterTable::build(const char* delimiters, bool lineFeedEnds) {
  std::memset(byteClass, ORDINARY, sizeof byteClass);
  std::memset(rows, 0, sizeof rows);
  byteClass[0] = TEXT_END;
  if (lineFeedEnds) {
    byteClass[static_cast<unsigned char>('\n')] = TEXT_END;
    std::memset(rows[1], '\n', sizeof rows[1]);
  }
  delimiterCount = 0;
  separator = delimiters[0];
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters);
       *d != 0; ++d) {
    if (byteClass[*d] != ORDINARY) continue;
    byteClass[*d] = DELIMITER;
    if (delimiterCount < kMostCompared) {
      std::memset(rows[2 + delimiterCount], *d, sizeof rows[0]);
    }
    if (delimiterCount <= kMostCompared) ++delimiterCount;
  }
}

namespace {

struct DelimiterCache {
  static constexpr std::size_t kLongestKept = 31;
  char set[kLongestKept + 1];  // the set the table was built for
  bool valid;
  DelimiterTable table;
};

}  // namespace

const DelimiterTable& delimiterTableFor(const char* delimiters) {
  thread_local DelimiterCache cache;
  std::size_t i = 0;
  if (cache.valid) {
    while (i <= DelimiterCache::kLongestKept && cache.set[i] == delimiters[i] &&
           delimiters[i] != '\0') {
      ++i;
    }
    if (i <= DelimiterCache::kLongestKept && cache.set[i] == delimiters[i])
      return cache.table;
  }
  cache.table.build(delimiters);
  std::size_t length = std::strlen(delimiters);
  cache.valid = length <= DelimiterCache::kLongestKept;
  if (cache.valid) std::memcpy(cache.set, delimiters, length + 1);
  return cache.table;
}

namespace {

// The table's fill: byte by byte up to the first byte that ends the text.
BlockMasks fillByTable(const DelimiterTable& table, const char* p, const char* loadEnd) {
  BlockMasks masks{0, 0};
  std::ptrdiff_t room = loadEnd - p;
  int size = room < 64 ? static_cast<int>(room) : 64;
  for (int i = 0; i < size; ++i) {
    unsigned char byteClass = table.byteClass[static_cast<unsigned char>(p[i])];
    if (byteClass == DELIMITER) {
      masks.delimiters |= std::uint64_t{1} << i;
    } else if (byteClass == TEXT_END) {
      masks.ends |= std::uint64_t{1} << i;
      break;
    }
  }
  return masks;
}

#if FIELDS_USE_SSE2

// The bytes from `p` up to `loadEnd`, fewer than 64, copied into a block of 64 whose
// other bytes are NULs: what a vector fill reads near the end of the loadable bytes.
struct TailCopy {
  alignas(32) char bytes[64];
  TailCopy(const char* p, const char* loadEnd) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, p, static_cast<std::size_t>(loadEnd - p));
  }
};

std::uint64_t maskOf16(__m128i hits, int part) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))}
         << (16 * part);
}

// kCompared is the number of delimiter rows compared with; -1 for the table's count.
template <int kCompared>
BlockMasks fillSse2(const DelimiterTable& table, const char* p, const char* loadEnd) {
  if (loadEnd - p < 64) {
    TailCopy tail(p, loadEnd);
    return fillSse2<kCompared>(table, tail.bytes, tail.bytes + 64);
  }
  const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
  const auto* rows = reinterpret_cast<const __m128i*>(table.rows);
  // Each row is 32 bytes: two __m128i apart.
  const __m128i lineFeed = _mm_load_si128(rows + 2);
  BlockMasks masks{0, 0};
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                      _mm_cmpeq_epi8(bytes, lineFeed));
    __m128i delimiters = _mm_setzero_si128();
    for (int i = 0; i < compared; ++i) {
      delimiters = _mm_or_si128(
          delimiters, _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + 2 * (2 + i))));
    }
    masks.ends |= maskOf16(ends, part);
    masks.delimiters |= maskOf16(delimiters, part);
  }
  return masks;
}

#endif

#if FIELDS_USE_AVX2

template <int kCompared>
__attribute__((target("avx2"))) BlockMasks fillAvx2(const DelimiterTable& table,
                                                    const char* p, const char* loadEnd) {
  if (loadEnd - p < 64) {
    TailCopy tail(p, loadEnd);
    return fillAvx2<kCompared>(table, tail.bytes, tail.bytes + 64);
  }
  const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
  const auto* rows = reinterpret_cast<const __m256i*>(table.rows);
  const __m256i lineFeed = _mm256_load_si256(rows + 1);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i endsLow = _mm256_or_si256(_mm256_cmpeq_epi8(low, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi8(low, lineFeed));
  const __m256i endsHigh = _mm256_or_si256(
      _mm256_cmpeq_epi8(high, _mm256_setzero_si256()), _mm256_cmpeq_epi8(high, lineFeed));
  __m256i delimitersLow = _mm256_setzero_si256();
  __m256i delimitersHigh = _mm256_setzero_si256();
  for (int i = 0; i < compared; ++i) {
    const __m256i row = _mm256_load_si256(rows + 2 + i);
    delimitersLow = _mm256_or_si256(delimitersLow, _mm256_cmpeq_epi8(low, row));
    delimitersHigh = _mm256_or_si256(delimitersHigh, _mm256_cmpeq_epi8(high, row));
  }
  auto join = [](int lowBits, int highBits) {
    return std::uint64_t{static_cast<std::uint32_t>(lowBits)} |
           std::uint64_t{static_cast<std::uint32_t>(highBits)} << 32;
  };
  return {join(_mm256_movemask_epi8(delimitersLow), _mm256_movemask_epi8(delimitersHigh)),
          join(_mm256_movemask_epi8(endsLow), _mm256_movemask_epi8(endsHigh))};
}

#endif

ScanKind availableScanKind() {
#if FIELDS_USE_AVX2
  if (__builtin_cpu_supports("avx2")) return ScanKind::AVX2;
#endif
#if FIELDS_USE_SSE2
  return ScanKind::SSE2;
#else
  return ScanKind::SCALAR;
#endif
}

// The vector fill of `Fill` for a set of `count` delimiters, at most kMostCompared.
template <template <int> class Fill>
BlockFill fillFor(int count) {
  switch (count) {
    case 0:
      return Fill<0>::fill;
    case 1:
      return Fill<1>::fill;
    case 2:
      return Fill<2>::fill;
    case 3:
      return Fill<3>::fill;
    case 4:
      return Fill<4>::fill;
    default:
      return Fill<-1>::fill;
  }
}

#if FIELDS_USE_SSE2
template <int kCompared>
struct Sse2Fill {
  static constexpr BlockFill fill = fillSse2<kCompared>;
};
#endif
#if FIELDS_USE_AVX2
template <int kCompared>
struct Avx2Fill {
  static constexpr BlockFill fill = fillAvx2<kCompared>;
};
#endif

}  // namespace

ScanKind activeScanKind = availableScanKind();

ScanKind bestScanKind() { return availableScanKind(); }

ScanKind useScanKind(ScanKind kind) {
  ScanKind best = availableScanKind();
  activeScanKind = static_cast<int>(kind) <= static_cast<int>(best) ? kind : best;
  return activeScanKind;
}

BlockFill blockFillFor(const DelimiterTable& table, ScanKind kind) {
  if (table.delimiterCount > DelimiterTable::kMostCompared) kind = ScanKind::SCALAR;
  switch (kind) {
    case ScanKind::SCALAR:
      break;
    case ScanKind::SSE2:
#if FIELDS_USE_SSE2
      return fillFor<Sse2Fill>(table.delimiterCount);
#else
      break;
#endif
    case ScanKind::AVX2:
#if FIELDS_USE_AVX2
      return fillFor<Avx2Fill>(table.delimiterCount);
#else
      break;
#endif
  }
  return fillByTable;
}

const char* FieldScan::textEndFrom(const char* p, const char* base,
                                   std::uint64_t blockEnds) const {
  std::uint64_t ends = blockEnds >> (p - base);
  if (ends != 0) return p + std::countr_zero(ends);
  for (p = base + 64;; p += 64) {
    ends = fill_(*table_, p, loadEnd_).ends;
    if (ends != 0) return p + std::countr_zero(ends);
  }
}

const char* FieldScan::findTextEnd() const {
  if (offsetOf(read_) < 64) return textEndFrom(read_, base_, blockEnds_);
  return textEndFrom(read_, read_, fill_(*table_, read_, loadEnd_).ends);
}

// The fields of a block are read off two masks of it: where fields start and where they
// end (a delimiter or the text's end right after a field's bytes), which alternate. A
// field that starts in one block may end in a later one.
std::uint32_t FieldScan::split(FieldSpan* out, std::uint32_t most, std::uint32_t room,
                               bool orWhole) {
  const char* p = read_;
  if (p == nullptr || most == 0) return 0;
  const char* base = base_;
  std::uint64_t blockDelimiters = blockDelimiters_;
  std::uint64_t blockEnds = blockEnds_;
  std::uintptr_t offset = offsetOf(p);
  if (offset >= 64) {
    base = p;
    const BlockMasks masks = fill_(*table_, p, loadEnd_);
    blockDelimiters = masks.delimiters;
    blockEnds = masks.ends;
    offset = 0;
  }
  FieldSpan* next = out;
  FieldSpan* const mostEnd = out + most;
  FieldSpan* const roomEnd = out + room;
  std::uint32_t count = count_;
  const char* lastStop = lastStop_;
  bool uneven = uneven_;
  bool empty = empty_;
  const char separator = table_->separator;
  // Notes a field from `start` to `stop`: its size, and its distance from the last.
  auto take = [&](const char* start, const char* stop) {
    *next++ = {start, static_cast<std::size_t>(stop - start)};
    ++count;
    empty |= start == stop;
    if (lastStop != nullptr) uneven |= start != lastStop + 1 || *lastStop != separator;
    lastStop = stop;
  };
  // Ends the scan: the text ended at `end`.
  auto finish = [&](const char* end) {
    end_ = end;
    read_ = nullptr;
    count_ = count;
    uneven_ = uneven;
    empty_ = empty;
    return static_cast<std::uint32_t>(next - out);
  };
  const char* start = nullptr;  // the start of a field whose end is not found yet
  // Whether the byte before the block counts for its first bit: a field byte (with
  // runs) or a delimiter (without). A split begins where a field may start.
  std::uint64_t carry = runs_ ? 0 : 1;
  for (;;) {
    // The bits from `offset` on, and up to the text's end (`ends` keeps only its first
    // byte).
    const std::uint64_t from = ~std::uint64_t{0} << offset;
    std::uint64_t ends = blockEnds & from;
    ends &= -ends;
    const std::uint64_t inText = (ends - 1) & from;  // all of them when the text goes on
    const std::uint64_t delimiters = blockDelimiters & inText;
    std::uint64_t starts;
    std::uint64_t stops;
    if (runs_) {
      const std::uint64_t fieldBytes = ~delimiters & inText;
      const std::uint64_t before = fieldBytes << 1 | carry << offset;
      starts = fieldBytes & ~before;
      stops = ~fieldBytes & before & (inText | ends);
      carry = fieldBytes >> 63;
    } else {
      starts = (delimiters << 1 | carry << offset) & (inText | ends);
      stops = delimiters | ends;
      carry = delimiters >> 63;
    }
    for (;;) {
      if (start == nullptr) {
        if (starts == 0) break;
        start = base + std::countr_zero(starts);
        starts &= starts - 1;
        if (limit_ != 0 && count == limit_) {
          // The last field runs on to the end of the text, its delimiters included.
          const char* end = textEndFrom(start, base, blockEnds);
          take(start, end);
          return finish(end);
        }
      }
      if (stops == 0) break;
      const std::uint64_t stopBit = stops & -stops;
      stops ^= stopBit;
      const char* stop = base + std::countr_zero(stopBit);
      take(start, stop);
      start = nullptr;
      if (stopBit == ends) return finish(stop);
      if (next >= mostEnd && (next == roomEnd || !orWhole || ends == 0)) {
        read_ = stop + 1;
        base_ = base;
        blockDelimiters_ = blockDelimiters;
        blockEnds_ = blockEnds;
        count_ = count;
        lastStop_ = lastStop;
        uneven_ = uneven;
        empty_ = empty;
        return static_cast<std::uint32_t>(next - out);
      }
    }
    // With runs: only delimiters were left before the end.
    if (ends != 0) return finish(base + std::countr_zero(ends));
    base += 64;
    const BlockMasks masks = fill_(*table_, base, loadEnd_);
    blockDelimiters = masks.delimiters;
    blockEnds = masks.ends;
    offset = 0;
  }
}

}  // namespace fields_internal
