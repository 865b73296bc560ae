// The fills of a block's masks: one through the byte table, one per kind of vector
// instructions. Each vector fill is instantiated for the number of delimiters it
// compares with, so that a set of one or two bytes costs no more than its compares.
#include "fields/field_scan.h"

#include <bit>
#include <cstddef>
#include <cstdint>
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

// Each kind's split is one function with its fill inlined.
#if defined(__GNUC__) || defined(__clang__)
#define FIELDS_ALWAYS_INLINE __attribute__((always_inline)) inline
#define FIELDS_FLATTEN __attribute__((flatten))
#define FIELDS_NOINLINE __attribute__((noinline))
#else
#define FIELDS_NOINLINE
#define FIELDS_ALWAYS_INLINE inline
#define FIELDS_FLATTEN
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
  std::memset(separatorRow, separator, sizeof separatorRow);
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

// The number of zero bits above the highest bit set in `bits`, which is not 0.
inline int leadingZeros(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(static_cast<unsigned long long>(bits));
#else
  return std::countl_zero(bits);
#endif
}

// The index of the lowest bit set in `bits`, which is not 0.
inline int lowestBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(static_cast<unsigned long long>(bits));
#else
  return std::countr_zero(bits);
#endif
}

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

// The bytes a vector fill reads: the 64 from `p`, or near the end of the loadable
// bytes, those up to `loadEnd` copied into a block of 64 whose other bytes are NULs.
struct BlockBytes {
  alignas(32) char copy[64];
  const char* at;
  BlockBytes(const char* p, const char* loadEnd) : at(p) {
    if (loadEnd - p < 64) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, p, static_cast<std::size_t>(loadEnd - p));
      at = copy;
    }
  }
};

std::uint64_t maskOf16(__m128i hits, int part) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))}
         << (16 * part);
}

// kCompared is the number of delimiter rows compared with; -1 for the table's count.
template <int kCompared>
struct Sse2Fill {
  // Which of 16 bytes end the text and which are delimiters.
  struct Hits {
    __m128i ends;
    __m128i delimiters;
  };
  static Hits compare(const DelimiterTable& table, __m128i bytes) {
    const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
    // Each row is 32 bytes: two __m128i apart.
    const auto* rows = reinterpret_cast<const __m128i*>(table.rows);
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                      _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + 2)));
    __m128i delimiters = _mm_setzero_si128();
    for (int i = 0; i < compared; ++i) {
      delimiters = _mm_or_si128(
          delimiters,
          _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + std::ptrdiff_t{2} * (2 + i))));
    }
    return {ends, delimiters};
  }
  static __m128i load(const char* p, int part) {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(p + std::ptrdiff_t{16} * part));
  }

  static BlockMasks fill(const DelimiterTable& table, const char* p,
                         const char* loadEnd) {
    const BlockBytes block(p, loadEnd);
    BlockMasks masks{0, 0};
    for (int part = 0; part < 4; ++part) {
      const Hits hits = compare(table, load(block.at, part));
      masks.ends |= maskOf16(hits.ends, part);
      masks.delimiters |= maskOf16(hits.delimiters, part);
    }
    return masks;
  }
  // The masks of the 16 * kParts bytes at `p`, which may all be loaded.
  template <int kParts>
  static SpacingMasks spacing(const DelimiterTable& table, const char* p) {
    const __m128i separator =
        _mm_load_si128(reinterpret_cast<const __m128i*>(table.separatorRow));
    SpacingMasks masks{0, 0, 0};
    for (int part = 0; part < kParts; ++part) {
      const __m128i bytes = load(p, part);
      const Hits hits = compare(table, bytes);
      const __m128i others =
          _mm_andnot_si128(_mm_cmpeq_epi8(bytes, separator), hits.delimiters);
      masks.ends |= maskOf16(hits.ends, part);
      masks.delimiters |= maskOf16(hits.delimiters, part);
      masks.others |= maskOf16(others, part);
    }
    return masks;
  }
  // The masks of the 32 bytes at `p`, which may all be loaded; the others are 0.
  static SpacingMasks fill32(const DelimiterTable& table, const char* p) {
    return spacing<2>(table, p);
  }
  // fill() with the others too.
  static SpacingMasks fillSpacing(const DelimiterTable& table, const char* p,
                                  const char* loadEnd) {
    const BlockBytes block(p, loadEnd);
    return spacing<4>(table, block.at);
  }
};

#endif

#if FIELDS_USE_AVX2

template <int kCompared>
struct Avx2Fill {
  // Which of 32 bytes end the text and which are delimiters.
  struct Hits {
    __m256i ends;
    __m256i delimiters;
  };
  __attribute__((target("avx2"))) static Hits compare(const DelimiterTable& table,
                                                      __m256i bytes) {
    const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
    const auto* rows = reinterpret_cast<const __m256i*>(table.rows);
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(bytes, _mm256_load_si256(rows + 1)));
    __m256i delimiters = _mm256_setzero_si256();
    for (int i = 0; i < compared; ++i) {
      delimiters = _mm256_or_si256(
          delimiters, _mm256_cmpeq_epi8(bytes, _mm256_load_si256(rows + 2 + i)));
    }
    return {ends, delimiters};
  }
  __attribute__((target("avx2"))) static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  __attribute__((target("avx2"))) static BlockMasks fill(const DelimiterTable& table,
                                                         const char* p,
                                                         const char* loadEnd) {
    const BlockBytes block(p, loadEnd);
    const Hits low = compare(table, load(block.at));
    const Hits high = compare(table, load(block.at + 32));
    return {joinHalves(_mm256_movemask_epi8(low.delimiters),
                       _mm256_movemask_epi8(high.delimiters)),
            joinHalves(_mm256_movemask_epi8(low.ends), _mm256_movemask_epi8(high.ends))};
  }
  // The masks of the 32 bytes at `p`, which may all be loaded, in the low half.
  __attribute__((target("avx2"))) static SpacingMasks spacing(const DelimiterTable& table,
                                                              const char* p) {
    const __m256i bytes = load(p);
    const Hits hits = compare(table, bytes);
    const __m256i separator =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(table.separatorRow));
    const __m256i others =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(bytes, separator), hits.delimiters);
    return {joinHalves(_mm256_movemask_epi8(hits.delimiters), 0),
            joinHalves(_mm256_movemask_epi8(hits.ends), 0),
            joinHalves(_mm256_movemask_epi8(others), 0)};
  }
  // The masks of the 32 bytes at `p`, which may all be loaded; the others are 0.
  __attribute__((target("avx2"))) static SpacingMasks fill32(const DelimiterTable& table,
                                                             const char* p) {
    return spacing(table, p);
  }
  // fill() with the others too.
  __attribute__((target("avx2"))) static SpacingMasks fillSpacing(
      const DelimiterTable& table, const char* p, const char* loadEnd) {
    const BlockBytes block(p, loadEnd);
    const SpacingMasks low = spacing(table, block.at);
    const SpacingMasks high = spacing(table, block.at + 32);
    return {low.delimiters | high.delimiters << 32, low.ends | high.ends << 32,
            low.others | high.others << 32};
  }
  static std::uint64_t joinHalves(int low, int high) {
    return std::uint64_t{static_cast<std::uint32_t>(low)} |
           std::uint64_t{static_cast<std::uint32_t>(high)} << 32;
  }
};

#endif

struct TableFill {
  static BlockMasks fill(const DelimiterTable& table, const char* p,
                         const char* loadEnd) {
    return fillByTable(table, p, loadEnd);
  }
  static SpacingMasks fillSpacing(const DelimiterTable& table, const char* p,
                                  const char* loadEnd) {
    const BlockMasks masks = fillByTable(table, p, loadEnd);
    std::uint64_t others = 0;
    for (std::uint64_t rest = masks.delimiters; rest != 0; rest &= rest - 1) {
      const int at = lowestBit(rest);
      if (p[at] != table.separator) others |= std::uint64_t{1} << at;
    }
    return {masks.delimiters, masks.ends, others};
  }
  static SpacingMasks fill32(const DelimiterTable& table, const char* p) {
    return fillSpacing(table, p, p + 32);
  }
};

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

// `pick` applied to Kind<count> for a set of `count` delimiters, at most kMostCompared:
// sets of up to four delimiters have a fill and a split of their own, larger ones share
// Kind<-1>.
template <template <int> class Kind, class Pick>
auto pickFor(int count, Pick pick) {
  // clang-format off
  switch (count) {
    case 0: return pick(Kind<0>{});
    case 1: return pick(Kind<1>{});
    case 2: return pick(Kind<2>{});
    case 3: return pick(Kind<3>{});
    case 4: return pick(Kind<4>{});
    default: return pick(Kind<-1>{});
  }
  // clang-format on
}

}  // namespace

ScanKind activeScanKind = availableScanKind();

ScanKind bestScanKind() { return availableScanKind(); }

ScanKind useScanKind(ScanKind kind) {
  ScanKind best = availableScanKind();
  activeScanKind = static_cast<int>(kind) <= static_cast<int>(best) ? kind : best;
  return activeScanKind;
}

const char* FieldScan::textEndFrom(const char* p, const char* base,
                                   std::uint64_t blockEnds) const {
  std::uint64_t ends = blockEnds >> (p - base);
  if (ends != 0) return p + lowestBit(ends);
  for (p = base + 64;; p += 64) {
    ends = fill_(*table_, p, loadEnd_).ends;
    if (ends != 0) return p + lowestBit(ends);
  }
}

const char* FieldScan::findTextEnd() const {
  if (offsetOf(read_) < 64) return textEndFrom(read_, base_, blockEnds_);
  return textEndFrom(read_, read_, fill_(*table_, read_, loadEnd_).ends);
}

// Where the fields of a block start and where they stop: at a delimiter, or at the
// text's end right after a field's bytes. `inText` has the bits from where the split
// begins up to the text's end, `ends` the bit of that end (0 when the text goes on),
// `delimiters` only bits of `inText`. `carry` is the bit of where the split begins when
// the byte before it was a field byte (with runs) or a delimiter (without); `*carryOut`
// gets the carry of the next block.
struct BlockFields {
  std::uint64_t starts;
  std::uint64_t stops;
};
inline BlockFields fieldsOfBlock(std::uint64_t delimiters, std::uint64_t ends,
                                 std::uint64_t inText, std::uint64_t carry, bool runs,
                                 std::uint64_t* carryOut) {
  if (runs) {
    const std::uint64_t fieldBytes = ~delimiters & inText;
    const std::uint64_t before = fieldBytes << 1 | carry;
    *carryOut = fieldBytes >> 63;
    return {fieldBytes & ~before, ~fieldBytes & before & (inText | ends)};
  }
  *carryOut = delimiters >> 63;
  return {(delimiters << 1 | carry) & (inText | ends), delimiters | ends};
}

// The spacing of a short text is read off its masks: the fields lie one separator
// apart when, between the first field's start and the last one's, there is no
// delimiter but the separator and (with runs) no two delimiters side by side.
FIELDS_ALWAYS_INLINE std::uint32_t FieldScan::splitShortText(FieldSpan* out,
                                                             const char* base,
                                                             const SpacingMasks& masks) {
  const std::uint64_t ends = masks.ends & -masks.ends;
  const std::uint64_t inText = ends - 1;
  const std::uint64_t delimiters = masks.delimiters & inText;
  std::uint64_t carry;
  BlockFields fields =
      fieldsOfBlock(delimiters, ends, inText, runs_ ? 0 : 1, runs_, &carry);
  bool empty = !runs_ && (fields.starts & fields.stops) != 0;
  // The fields lie one separator apart when every field but the first starts right
  // after the stop of the one before, and no delimiter right before a start is an
  // other one. Without runs every field starts right after a stop.
  const std::uint64_t laterStarts = fields.starts & (fields.starts - 1);
  const std::uint64_t apart = laterStarts & ~(fields.stops << 1);
  const bool uneven = (apart | (masks.others & laterStarts >> 1)) != 0;
  FieldSpan* next = out;
  while (fields.stops != 0) {
    const char* field = base + lowestBit(fields.starts);
    const char* stop = base + lowestBit(fields.stops);
    *next++ = {field, static_cast<std::size_t>(stop - field)};
    fields.starts &= fields.starts - 1;
    fields.stops &= fields.stops - 1;
  }
  const auto found = static_cast<std::uint32_t>(next - out);
  end_ = base + lowestBit(ends);
  read_ = nullptr;
  count_ = found;
  uneven_ = uneven;
  empty_ = empty;
  return found;
}

template <class Fill>
FIELDS_ALWAYS_INLINE std::uint32_t FieldScan::splitWith(FieldScan& scan, FieldSpan* out,
                                                        std::uint32_t most,
                                                        std::uint32_t room, bool orWhole,
                                                        SplitFunction general) {
  // A text that ends within its first 32 bytes, split whole here: most lines are short,
  // and this function is small. The general split takes the others.
  const char* p = scan.read_;
  if (scan.fresh_ && room >= 64 && (orWhole || most >= 64) && scan.loadEnd_ - p >= 32) {
    const SpacingMasks first = Fill::fill32(*scan.table_, p);
    if (first.ends != 0) return scan.splitShortText(out, p, first);
  }
  return general(scan, out, most, room, orWhole);
}

template <class Fill>
std::uint32_t FieldScan::splitGeneral(FieldScan& scan, FieldSpan* out, std::uint32_t most,
                                      std::uint32_t room, bool orWhole) {
  // A text that ends within its first 64 bytes is split whole as a short one is; the
  // masks of a longer one's first block go on to splitBy().
  const char* p = scan.read_;
  if (scan.fresh_ && room >= 64 && (orWhole || most >= 64) && scan.loadEnd_ - p >= 64) {
    const SpacingMasks masks = Fill::fillSpacing(*scan.table_, p, scan.loadEnd_);
    if (masks.ends != 0) return scan.splitShortText(out, p, masks);
    scan.base_ = p;
    scan.blockDelimiters_ = masks.delimiters;
    scan.blockEnds_ = 0;
  }
  return scan.splitBy<Fill>(out, most, room, orWhole);
}

// The fields of a block are read off two masks of it: where fields start and where they
// stop, which alternate. A field that starts in one block may end in a later one.
template <class Fill>
FIELDS_ALWAYS_INLINE std::uint32_t FieldScan::splitBy(FieldSpan* out, std::uint32_t most,
                                                      std::uint32_t room, bool orWhole) {
  const char* p = read_;
  if (p == nullptr || most == 0) return 0;
  fresh_ = false;
  // Members in locals: the stores of the fields could alias them.
  const DelimiterTable& table = *table_;
  const char* const loadEnd = loadEnd_;
  const bool runs = runs_;
  const char* base = base_;
  std::uint64_t blockDelimiters = blockDelimiters_;
  std::uint64_t blockEnds = blockEnds_;
  std::uintptr_t offset = offsetOf(p);
  if (offset >= 64) {
    base = p;
    const BlockMasks masks = Fill::fill(table, p, loadEnd);
    blockDelimiters = masks.delimiters;
    blockEnds = masks.ends;
    offset = 0;
  }
  FieldSpan* next = out;
  FieldSpan* const mostEnd = out + most;
  FieldSpan* const roomEnd = out + room;
  // The field at this index of `out`, if one is reached, is the limit's last.
  const std::ptrdiff_t restAt = limit_ != 0 ? limit_ - count_ : PTRDIFF_MAX;
  const char* lastStop = lastStop_;
  bool uneven = uneven_;
  bool empty = empty_;
  const char separator = table.separator;
  // Notes a field from `start` to `stop`: its size, and its distance from the last.
  auto take = [&](const char* start, const char* stop) {
    *next++ = {start, static_cast<std::size_t>(stop - start)};
    empty |= start == stop;
    if (lastStop != nullptr) uneven |= start != lastStop + 1 || *lastStop != separator;
    lastStop = stop;
  };
  // Ends the scan: the text ended at `end`.
  auto finish = [&](const char* end) {
    end_ = end;
    read_ = nullptr;
    count_ += static_cast<std::uint32_t>(next - out);
    uneven_ = uneven;
    empty_ = empty;
    return static_cast<std::uint32_t>(next - out);
  };
  // Stops after the field that ends at the delimiter `stop`; the scan goes on after
  // it. The block's masks are kept: the next call most often starts in it.
  auto pause = [&](const char* stop) {
    read_ = stop + 1;
    base_ = base;
    blockDelimiters_ = blockDelimiters;
    blockEnds_ = blockEnds;
    count_ += static_cast<std::uint32_t>(next - out);
    lastStop_ = lastStop;
    uneven_ = uneven;
    empty_ = empty;
    return static_cast<std::uint32_t>(next - out);
  };
  // Where the tight loop below stops taking fields: at the last one asked for, or
  // (with orWhole) the room's end in the block where the text ends; and at the
  // limit's last field.
  auto fastEndFor = [&](FieldSpan* allowedEnd) {
    return restAt < allowedEnd - out ? out + restAt : allowedEnd;
  };
  FieldSpan* const fastEndBeforeIt = fastEndFor(mostEnd);
  FieldSpan* const fastEndInLastBlock = fastEndFor(orWhole ? roomEnd : mostEnd);
  const char* start = nullptr;  // the start of a field whose end is not found yet
  // Whether the byte before the block counts for its first bit: a field byte (with
  // runs) or a delimiter (without). A split begins where a field may start.
  std::uint64_t carry = runs ? 0 : 1;
  for (;;) {
    // The bits from `offset` on, and up to the text's end (`ends` keeps only its first
    // byte).
    const std::uint64_t from = ~std::uint64_t{0} << offset;
    std::uint64_t ends = blockEnds & from;
    ends &= -ends;
    const std::uint64_t inText = (ends - 1) & from;  // all of them when the text goes on
    const std::uint64_t delimiters = blockDelimiters & inText;
    const BlockFields fields =
        fieldsOfBlock(delimiters, ends, inText, carry << offset, runs, &carry);
    std::uint64_t starts = fields.starts;
    std::uint64_t stops = fields.stops;
    // The block's fields, in line order. A field left open by the block before ends at
    // the block's first stop.
    for (;;) {
      if (start == nullptr) {
        // The common case, in a tight loop: the block's fields while no field is open,
        // as many as may be taken before the last one asked for or the limit's last.
        // The steps below take over where this loop stops.
        FieldSpan* const fastEnd = ends != 0 ? fastEndInLastBlock : fastEndBeforeIt;
        if (lastStop == nullptr && stops != 0 && next < fastEnd) {
          // The line's first field has no field before it to lie apart from.
          const char* first = base + lowestBit(starts);
          lastStop = base + lowestBit(stops);
          *next++ = {first, static_cast<std::size_t>(lastStop - first)};
          empty |= first == lastStop;
          starts &= starts - 1;
          stops &= stops - 1;
        }
        while (stops != 0 && next < fastEnd && !(uneven && runs)) {
          const char* field = base + lowestBit(starts);
          const char* stop = base + lowestBit(stops);
          *next++ = {field, static_cast<std::size_t>(stop - field)};
          empty |= field == stop;
          uneven |= field != lastStop + 1 || *lastStop != separator;
          lastStop = stop;
          starts &= starts - 1;
          stops &= stops - 1;
          if (uneven && runs) break;
        }
        // Once uneven, with runs (where no field is empty), there is nothing more to
        // learn of the fields but where they lie.
        while (stops != 0 && next < fastEnd) {
          const char* field = base + lowestBit(starts);
          lastStop = base + lowestBit(stops);
          *next++ = {field, static_cast<std::size_t>(lastStop - field)};
          starts &= starts - 1;
          stops &= stops - 1;
        }
        if (stops == 0) {
          if (ends != 0) return finish(base + lowestBit(ends));
          if (next >= mostEnd && (next == roomEnd || !orWhole)) return pause(lastStop);
        } else if (next >= mostEnd && (next == roomEnd || !orWhole || ends == 0)) {
          return pause(lastStop);
        }
        if (starts == 0) break;
        start = base + lowestBit(starts);
        starts &= starts - 1;
        if (next - out == restAt) {
          // The last field runs on to the end of the text, its delimiters included.
          const char* end = textEndFrom(start, base, blockEnds);
          take(start, end);
          return finish(end);
        }
      }
      if (stops == 0) break;
      const std::uint64_t stopBit = stops & -stops;
      stops ^= stopBit;
      const char* stop = base + lowestBit(stopBit);
      take(start, stop);
      start = nullptr;
      if (stopBit == ends) return finish(stop);
      if (next >= mostEnd && (next == roomEnd || !orWhole || ends == 0))
        return pause(stop);
    }
    // With runs: only delimiters were left before the end.
    if (ends != 0) return finish(base + lowestBit(ends));
    base += 64;
    const BlockMasks masks = Fill::fill(table, base, loadEnd);
    blockDelimiters = masks.delimiters;
    blockEnds = masks.ends;
    offset = 0;
  }
}

// The rest of the text is looked at block by block, the bits of each read at once.
// With runs the fields lie one separator apart when no delimiter before the last field
// byte is an other one or follows another delimiter (the one that ended the last field
// found included); without runs, when no delimiter is an other one, a field being empty
// where two delimiters meet, or at either end.
template <class Fill>
FIELDS_ALWAYS_INLINE FieldScan::Skim FieldScan::skimWith(const FieldScan& scan) {
  constexpr Skim kNoRun{nullptr, nullptr, false};
  const char* const p = scan.read_;
  if (p == nullptr || scan.lastStop_ == nullptr || scan.limit_ != 0 || scan.uneven_ ||
      *scan.lastStop_ != scan.table_->separator) {
    return kNoRun;
  }
  const bool runs = scan.runs_;
  std::uint64_t carry = 1;   // the byte before the block is a delimiter
  bool spacedApart = false;  // with runs: a delimiter seen that parts fields unevenly
  bool empty = false;
  const char* lastFieldEnd = nullptr;
  for (const char* base = p;; base += 64) {
    const SpacingMasks masks = Fill::fillSpacing(*scan.table_, base, scan.loadEnd_);
    const std::uint64_t ends = masks.ends & -masks.ends;
    const std::uint64_t inText = ends - 1;
    const std::uint64_t delimiters = masks.delimiters & inText;
    const std::uint64_t afterDelimiter = delimiters << 1 | carry;
    carry = delimiters >> 63;
    const std::uint64_t uneven = (delimiters & afterDelimiter) | (masks.others & inText);
    if (runs) {
      const std::uint64_t fieldBytes = ~delimiters & inText;
      if (fieldBytes != 0) {
        if (spacedApart || (uneven != 0 && (fieldBytes >> lowestBit(uneven)) != 0)) {
          return kNoRun;
        }
        lastFieldEnd = base + 64 - leadingZeros(fieldBytes);
      }
      spacedApart |= uneven != 0;
      if (ends != 0) {
        if (lastFieldEnd == nullptr) return kNoRun;
        return {lastFieldEnd, base + lowestBit(ends), false};
      }
    } else {
      if ((masks.others & inText) != 0) return kNoRun;
      empty |= (delimiters & afterDelimiter) != 0 || (ends & afterDelimiter) != 0;
      if (ends != 0) {
        const char* end = base + lowestBit(ends);
        return {end, end, empty};
      }
    }
  }
}

namespace {

// The split of each kind, its fill inlined: a small function for short texts, which
// calls a larger one for the others. The AVX2 ones are compiled for AVX2 as a whole.
struct TableSplit {
  using Fill = TableFill;
  FIELDS_FLATTEN static std::uint32_t split(FieldScan& scan, FieldSpan* out,
                                            std::uint32_t most, std::uint32_t room,
                                            bool orWhole) {
    return FieldScan::splitWith<Fill>(scan, out, most, room, orWhole, general);
  }
  FIELDS_NOINLINE FIELDS_FLATTEN static std::uint32_t general(FieldScan& scan,
                                                              FieldSpan* out,
                                                              std::uint32_t most,
                                                              std::uint32_t room,
                                                              bool orWhole) {
    return FieldScan::splitGeneral<Fill>(scan, out, most, room, orWhole);
  }
  FIELDS_FLATTEN static FieldScan::Skim skim(const FieldScan& scan) {
    return FieldScan::skimWith<Fill>(scan);
  }
};
#if FIELDS_USE_SSE2
template <int kCompared>
struct Sse2Split {
  using Fill = Sse2Fill<kCompared>;
  FIELDS_FLATTEN static std::uint32_t split(FieldScan& scan, FieldSpan* out,
                                            std::uint32_t most, std::uint32_t room,
                                            bool orWhole) {
    return FieldScan::splitWith<Fill>(scan, out, most, room, orWhole, general);
  }
  FIELDS_NOINLINE FIELDS_FLATTEN static std::uint32_t general(FieldScan& scan,
                                                              FieldSpan* out,
                                                              std::uint32_t most,
                                                              std::uint32_t room,
                                                              bool orWhole) {
    return FieldScan::splitGeneral<Fill>(scan, out, most, room, orWhole);
  }
  FIELDS_FLATTEN static FieldScan::Skim skim(const FieldScan& scan) {
    return FieldScan::skimWith<Fill>(scan);
  }
};
#endif
#if FIELDS_USE_AVX2
template <int kCompared>
struct Avx2Split {
  using Fill = Avx2Fill<kCompared>;
  __attribute__((target("avx2"))) FIELDS_FLATTEN static std::uint32_t split(
      FieldScan& scan, FieldSpan* out, std::uint32_t most, std::uint32_t room,
      bool orWhole) {
    return FieldScan::splitWith<Fill>(scan, out, most, room, orWhole, general);
  }
  __attribute__((target("avx2"))) FIELDS_NOINLINE FIELDS_FLATTEN static std::uint32_t
  general(FieldScan& scan, FieldSpan* out, std::uint32_t most, std::uint32_t room,
          bool orWhole) {
    return FieldScan::splitGeneral<Fill>(scan, out, most, room, orWhole);
  }
  __attribute__((target("avx2"))) FIELDS_FLATTEN static FieldScan::Skim skim(
      const FieldScan& scan) {
    return FieldScan::skimWith<Fill>(scan);
  }
};
#endif

// `pick` applied to the split of `kind` for the table's delimiters: the table's where
// `kind` is SCALAR or the set has more delimiters than the vectors compare with.
template <class Pick>
auto pickSplit(const DelimiterTable& table, [[maybe_unused]] ScanKind kind, Pick pick) {
  if (table.delimiterCount > DelimiterTable::kMostCompared) return pick(TableSplit{});
#if FIELDS_USE_AVX2
  if (kind == ScanKind::AVX2) return pickFor<Avx2Split>(table.delimiterCount, pick);
#endif
#if FIELDS_USE_SSE2
  if (kind != ScanKind::SCALAR) return pickFor<Sse2Split>(table.delimiterCount, pick);
#endif
  return pick(TableSplit{});
}

}  // namespace

BlockFill blockFillFor(const DelimiterTable& table, ScanKind kind) {
  return pickSplit(table, kind,
                   [](auto split) -> BlockFill { return decltype(split)::Fill::fill; });
}

FieldScan::SplitFunction FieldScan::splitFunctionFor(const DelimiterTable& table,
                                                     ScanKind kind) {
  return pickSplit(table, kind, [](auto split) -> FieldScan::SplitFunction {
    return decltype(split)::split;
  });
}

FieldScan::SkimFunction FieldScan::skimFunctionFor(const DelimiterTable& table,
                                                   ScanKind kind) {
  return pickSplit(table, kind, [](auto split) -> FieldScan::SkimFunction {
    return decltype(split)::skim;
  });
}

bool FieldScan::takeRun(FieldSpan* out, bool emptyBreaksRun) {
  const Skim rest = skim();
  if (rest.runEnd == nullptr || (emptyBreaksRun && rest.hasEmptyField)) return false;
  *out = {read_, static_cast<std::size_t>(rest.runEnd - read_)};
  ++count_;
  empty_ |= rest.hasEmptyField;
  end_ = rest.textEnd;
  read_ = nullptr;
  return true;
}

}  // namespace fields_internal
