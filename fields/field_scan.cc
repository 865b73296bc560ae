// The field scan: one kernel, a template over the fill of a block's masks, and a fill
// per instruction set. Each vector fill is instantiated for the delimiter counts the
// join splits at most (one, two), so that those sets cost no more than their compares.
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

// Each kernel's entry points are whole functions with the fill inlined.
#if defined(__GNUC__) || defined(__clang__)
#define FIELDS_ALWAYS_INLINE __attribute__((always_inline)) inline
#define FIELDS_FLATTEN __attribute__((flatten))
#define FIELDS_NOINLINE __attribute__((noinline))
#else
#define FIELDS_ALWAYS_INLINE inline
#define FIELDS_FLATTEN
#define FIELDS_NOINLINE
#endif

namespace fields_internal {

namespace {

// The masks of a block, bit i for its byte i: its delimiters, the bytes that end the
// text and the separators (delimiters that are the set's first byte). The bits past
// the text's end are of no meaning.
struct Masks {
  std::uint64_t delimiters;
  std::uint64_t ends;
  std::uint64_t separators;
};

// The table's fill, byte by byte up to the first byte that ends the text.
struct TableFill {
  template <int kBytes>
  static Masks fill(const DelimiterTable& table, const char* p) {
    Masks masks{0, 0, 0};
    for (int i = 0; i < kBytes; ++i) {
      const unsigned char byteClass = table.byteClass[static_cast<unsigned char>(p[i])];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (byteClass == DELIMITER) {
        masks.delimiters |= bit;
        if (p[i] == table.separator) masks.separators |= bit;
      } else if (byteClass == TEXT_END) {
        masks.ends |= bit;
        break;
      }
    }
    return masks;
  }
};

// The vector fills compare with `kCompared` delimiter rows, -1 for the table's count;
// the first row is the separator's.
#if FIELDS_USE_SSE2
template <int kCompared>
struct Sse2Fill {
  template <int kBytes>
  static Masks fill(const DelimiterTable& table, const char* p) {
    const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
    const auto* rows = reinterpret_cast<const __m128i*>(table.rows);  // two a row
    Masks masks{0, 0, 0};
    for (int part = 0; part < kBytes / 16; ++part) {
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + std::ptrdiff_t{16} * part));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                        _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + 2)));
      __m128i separators = _mm_setzero_si128();
      if (compared > 0) separators = _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + 4));
      __m128i delimiters = separators;
      for (int i = 1; i < compared; ++i) {
        delimiters = _mm_or_si128(
            delimiters,
            _mm_cmpeq_epi8(bytes, _mm_load_si128(rows + std::ptrdiff_t{2} * (2 + i))));
      }
      const int shift = 16 * part;
      masks.delimiters |= bits(delimiters) << shift;
      masks.ends |= bits(ends) << shift;
      masks.separators |= bits(separators) << shift;
    }
    return masks;
  }
  static std::uint64_t bits(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }
};
#endif

#if FIELDS_USE_AVX2
// Every processor with AVX2 has BMI1 and BMI2 as well (the test below asks for all
// three): std::countr_zero is then one instruction, with no test for a zero mask.
#define FIELDS_AVX2 __attribute__((target("avx2,bmi,bmi2")))
template <int kCompared>
struct Avx2Fill {
  template <int kBytes>
  FIELDS_AVX2 static Masks fill(const DelimiterTable& table, const char* p) {
    const int compared = kCompared >= 0 ? kCompared : table.delimiterCount;
    const auto* rows = reinterpret_cast<const __m256i*>(table.rows);
    Masks masks{0, 0, 0};
    for (int part = 0; part < kBytes / 32; ++part) {
      const __m256i bytes = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + std::ptrdiff_t{32} * part));
      const __m256i ends =
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                          _mm256_cmpeq_epi8(bytes, _mm256_load_si256(rows + 1)));
      __m256i separators = _mm256_setzero_si256();
      if (compared > 0)
        separators = _mm256_cmpeq_epi8(bytes, _mm256_load_si256(rows + 2));
      __m256i delimiters = separators;
      for (int i = 1; i < compared; ++i) {
        delimiters = _mm256_or_si256(
            delimiters, _mm256_cmpeq_epi8(bytes, _mm256_load_si256(rows + 2 + i)));
      }
      const int shift = 32 * part;
      masks.delimiters |= bits(delimiters) << shift;
      masks.ends |= bits(ends) << shift;
      masks.separators |= bits(separators) << shift;
    }
    return masks;
  }
  FIELDS_AVX2 static std::uint64_t bits(__m256i hits) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  }
};
#endif

// Where the fields of a block start and where they stop: at a delimiter, or at the
// text's end right after a field's bytes. `inText` has the bits from where the split
// begins up to the text's end, `ends` the bit of that end (0 when the text goes on),
// `delimiters` only bits of `inText`. `carry` is the bit of where the split begins when
// the byte before it was a field byte (with runs) or a delimiter (without); `*carryOut`
// gets the carry of the next block.
//
// A block of 8 bytes for short, the text "ab  c d" and its line feed, the bits written
// in byte order (byte 0 first):
//
//   bytes        a  b  _  _  c  _  d  \n
//   delimiters   0  0  1  1  0  1  0  0
//   ends         0  0  0  0  0  0  0  1
//   inText       1  1  1  1  1  1  1  0
//
// With runs, the field bytes are the text's other bytes; a field starts at a field byte
// after none and stops at the first byte after it. The split begins with carry 0:
//
//   fieldBytes   1  1  0  0  1  0  1  0
//   before       0  1  1  0  0  1  0  1   (fieldBytes one byte on, the carry at byte 0)
//   starts       1  0  0  0  1  0  1  0   fieldBytes and not before
//   stops        0  0  1  0  0  1  0  1   before and not fieldBytes, in the text or its
//   end
//
// The fields are read off in pairs, the lowest start with the lowest stop: "ab" (0 to
// 2), "c" (4 to 5), "d" (6 to 7). Had the block before ended in a field byte (carry 1),
// byte 0 would be no start: that field, left open, stops at byte 2.
//
// Without runs every delimiter ends a field and a field starts after each; the split
// begins where a field may start (carry 1):
//
//   starts       1  0  0  1  1  0  1  0   delimiters one byte on, with the carry
//   stops        0  0  1  1  0  1  0  1   delimiters and the end
//
// which reads "ab", "" (3 to 3), "c", "d". A carry of 0 (the byte before the block was
// a field byte) leaves byte 0 in the field left open, which stops at byte 2. The carry
// out is the block's last bit of fieldBytes, or of the delimiters.
struct BlockFields {
  std::uint64_t starts;
  std::uint64_t stops;
};
FIELDS_ALWAYS_INLINE BlockFields fieldsOfBlock(std::uint64_t delimiters,
                                               std::uint64_t ends, std::uint64_t inText,
                                               std::uint64_t carry, bool runs,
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

// The one test of spacing: the starts of fields that do not lie one separator after the
// field before, as the byte before them is no stop at a separator. `carry` is bit 0's
// byte before when it is a stop at a separator. In the block above, with runs and a
// blank separator, the stops at separators one byte on are bytes 3 and 6: the start at
// 4 is uneven (a run of two blanks lies before it), the one at 6 is not.
FIELDS_ALWAYS_INLINE std::uint64_t unevenStarts(std::uint64_t starts, std::uint64_t stops,
                                                std::uint64_t separators,
                                                std::uint64_t carry) {
  return starts & ~((stops & separators) << 1 | carry);
}

// The tests of a plain line (only separators for delimiters and, where that matters,
// no empty field), on the bits of a block up to `ends`, the bit of the line's end (0
// when the line goes on past the block); `separators` are the line's in the block.
FIELDS_ALWAYS_INLINE bool onlySeparators(const Masks& masks, std::uint64_t ends,
                                         std::uint64_t separators) {
  return (masks.delimiters & (ends - 1)) == separators;
}
// A field starts at `first` (the line's start, or bit 0 after a separator that ended
// the block before) and after each separator, and is empty where it starts at a
// separator or at the end.
FIELDS_ALWAYS_INLINE bool emptyField(std::uint64_t ends, std::uint64_t separators,
                                     std::uint64_t first) {
  return ((first | separators << 1) & (separators | ends)) != 0;
}

// A kernel's entry points: `kStep`, a step of a kernel, as a whole function with what it
// calls inlined (Entry), or kept out of its callers (OutOfLine: the larger steps that
// the usual ones call for the rest). The AVX2 ones are compiled for AVX2 as a whole, so
// that the fill inlines.
template <class Fill>
constexpr bool kAvx2 = false;
#if FIELDS_USE_AVX2
template <int kCompared>
constexpr bool kAvx2<Avx2Fill<kCompared>> = true;
#endif
template <class Fill, auto kStep, bool = kAvx2<Fill>>
struct Entry;
template <class Fill, auto kStep, bool = kAvx2<Fill>>
struct OutOfLine;
template <class Fill, class R, class... A, R (*kStep)(A...)>
struct Entry<Fill, kStep, false> {
  FIELDS_FLATTEN static R run(A... a) { return kStep(a...); }
};
template <class Fill, class R, class... A, R (*kStep)(A...)>
struct OutOfLine<Fill, kStep, false> {
  FIELDS_NOINLINE FIELDS_FLATTEN static R run(A... a) { return kStep(a...); }
};
#if FIELDS_USE_AVX2
template <class Fill, class R, class... A, R (*kStep)(A...)>
struct Entry<Fill, kStep, true> {
  FIELDS_AVX2 FIELDS_FLATTEN static R run(A... a) { return kStep(a...); }
};
template <class Fill, class R, class... A, R (*kStep)(A...)>
struct OutOfLine<Fill, kStep, true> {
  FIELDS_AVX2 FIELDS_NOINLINE FIELDS_FLATTEN static R run(A... a) { return kStep(a...); }
};
#endif

}  // namespace

// The split, the skim and the search for the text's end with `Fill`'s masks. Its entry
// points (Entry above) are whole functions, the fill inlined.
template <class Fill>
struct Kernel {
  // The masks of the 64 bytes at `p`; near `loadEnd`, of a copy of the bytes before it
  // followed by NULs.
  FIELDS_ALWAYS_INLINE static Masks block(const DelimiterTable& table, const char* p,
                                          const char* loadEnd) {
    alignas(32) char copy[64];
    const char* at = p;
    if (loadEnd - p < 64) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, p, static_cast<std::size_t>(loadEnd - p));
      at = copy;
    }
    return Fill::template fill<64>(table, at);
  }
  // block() for the split's loop, with the copy near the end out of line: with the copy
  // inlined, the compiler keeps the fill's rows in registers across it and, short of
  // registers in that loop, moves them through the stack at every block. A call it
  // cannot see into makes it load them from the table again.
  FIELDS_ALWAYS_INLINE static Masks loopBlock(const DelimiterTable& table, const char* p,
                                              const char* loadEnd) {
    if (loadEnd - p < 64) return blockNearEnd(table, p, loadEnd);
    return Fill::template fill<64>(table, p);
  }
  FIELDS_NOINLINE static Masks blockNearEnd(const DelimiterTable& table, const char* p,
                                            const char* loadEnd) {
    return block(table, p, loadEnd);
  }

  // The first byte that ends the text at or after `p`, which lies in the block at
  // `base`, whose text-end mask is `ends`.
  FIELDS_ALWAYS_INLINE static const char* textEndFrom(const FieldScan& scan,
                                                      const char* p, const char* base,
                                                      std::uint64_t ends) {
    ends >>= p - base;
    if (ends != 0) return p + std::countr_zero(ends);
    for (base += 64;; base += 64) {
      ends = block(*scan.table_, base, scan.loadEnd_).ends;
      if (ends != 0) return base + std::countr_zero(ends);
    }
  }
  FIELDS_ALWAYS_INLINE static const char* findTextEnd(const FieldScan& scan) {
    const char* p = scan.read_;
    if (scan.offsetOf(p) < 64) return textEndFrom(scan, p, scan.base_, scan.blockEnds_);
    return textEndFrom(scan, p, p, block(*scan.table_, p, scan.loadEnd_).ends);
  }

  // A text that ends within its first 64 bytes (32 where fewer may be read) is split
  // here whole, and one that goes on into a second block of 64 by splitTwoBlocks().
  FIELDS_ALWAYS_INLINE static std::uint32_t splitShortText(FieldScan& scan,
                                                           FieldSpan* out,
                                                           const char* text,
                                                           const char* loadEnd,
                                                           std::uint32_t most) {
    const Masks masks = shortMasks(*scan.table_, text, loadEnd);
    if (masks.ends == 0) {
      if (loadEnd - text < 128) return FieldScan::kNotShort;
      scan.loadEnd_ = loadEnd;  // for a split that pauses
      return OutOfLine<Fill, splitTwoBlocks>::run(scan, out, text, masks.delimiters,
                                                  masks.separators, most);
    }
    return splitShort(scan, out, text, masks);
  }

  // splitShortText() of a text that goes on past the block of 64 bytes at `text`, whose
  // delimiters and separators are given, where it ends in the next one. The fields are
  // read off as two streams, the starts in order and then the stops in order: the n-th
  // stop ends the n-th field, wherever each lies. Lines of fixed-width columns are
  // often of this length, and this takes them in one call with no field left open
  // between the blocks.
  FIELDS_ALWAYS_INLINE static std::uint32_t splitTwoBlocks(
      FieldScan& scan, FieldSpan* out, const char* text, std::uint64_t lowDelimiters,
      std::uint64_t lowSeparators, std::uint32_t most) {
    const Masks high = Fill::template fill<64>(*scan.table_, text + 64);
    const std::uint64_t ends = high.ends & -high.ends;
    if (ends == 0) return FieldScan::kNotShort;
    const bool runs = scan.runs_;
    std::uint64_t carry;
    const BlockFields first =
        fieldsOfBlock(lowDelimiters, 0, ~std::uint64_t{0}, runs ? 0 : 1, runs, &carry);
    const int inFirst = std::popcount(first.stops);
    const bool some = most != 0 && most < 64;  // a split as far as `most` fields
    // Many more fields in the first block than asked for: the second is not split.
    if (some && inFirst > static_cast<int>(most + scan.pastMost_)) {
      return pauseInFirstBlock(scan, out, text, first, lowDelimiters, lowSeparators, most,
                               text + 64 + std::countr_zero(ends));
    }
    const BlockFields second =
        fieldsOfBlock(high.delimiters & (ends - 1), ends, ends - 1, carry, runs, &carry);
    if (some &&
        inFirst + std::popcount(second.stops) > static_cast<int>(most + scan.pastMost_)) {
      if (inFirst < static_cast<int>(most)) return FieldScan::kNotShort;
      return pauseInFirstBlock(scan, out, text, first, lowDelimiters, lowSeparators, most,
                               text + 64 + std::countr_zero(ends));
    }
    FieldSpan* next = out;
    for (std::uint64_t starts = first.starts; starts != 0; starts &= starts - 1) {
      (next++)->text = text + std::countr_zero(starts);
    }
    for (std::uint64_t starts = second.starts; starts != 0; starts &= starts - 1) {
      (next++)->text = text + 64 + std::countr_zero(starts);
    }
    FieldSpan* field = out;
    for (std::uint64_t stops = first.stops; stops != 0; stops &= stops - 1, ++field) {
      field->size =
          static_cast<std::size_t>(text + std::countr_zero(stops) - field->text);
    }
    for (std::uint64_t stops = second.stops; stops != 0; stops &= stops - 1, ++field) {
      field->size =
          static_cast<std::size_t>(text + 64 + std::countr_zero(stops) - field->text);
    }
    // The first field, in either block, has none before it to lie apart from.
    const std::uint64_t laterFirst = first.starts & (first.starts - 1);
    const std::uint64_t laterSecond =
        first.starts != 0 ? second.starts : second.starts & (second.starts - 1);
    scan.uneven_ = (unevenStarts(laterFirst, first.stops, lowSeparators, 0) |
                    unevenStarts(laterSecond, second.stops, high.separators,
                                 (first.stops & lowSeparators) >> 63)) != 0;
    scan.empty_ = ((first.starts & first.stops) | (second.starts & second.stops)) != 0;
    const auto found = static_cast<std::uint32_t>(next - out);
    scan.end_ = text + 64 + std::countr_zero(ends);
    scan.read_ = nullptr;
    scan.fresh_ = false;
    scan.count_ = found;
    return found;
  }
  // splitTwoBlocks() of a text with more fields than `most` + pastMost_, all of which end
  // in the first block, whose fields are `first`: takes them and pauses after them, as
  // split() does, the first block's masks kept. The text's end, at `end`, is known
  // already: textEnd() tells it.
  FIELDS_ALWAYS_INLINE static std::uint32_t pauseInFirstBlock(
      FieldScan& scan, FieldSpan* out, const char* text, const BlockFields& first,
      std::uint64_t lowDelimiters, std::uint64_t lowSeparators, std::uint32_t most,
      const char* end) {
    std::uint64_t starts = first.starts;
    std::uint64_t stops = first.stops;
    for (std::uint32_t i = 0; i < most; ++i) {
      const char* start = text + std::countr_zero(starts);
      out[i] = {start, static_cast<std::size_t>(text + std::countr_zero(stops) - start)};
      starts &= starts - 1;
      stops &= stops - 1;
    }
    const char* lastStop = out[most - 1].text + out[most - 1].size;
    // The bits up to the last stop taken.
    const std::uint64_t taken = (std::uint64_t{2} << (lastStop - text)) - 1;
    const std::uint64_t takenStarts = first.starts & taken;
    scan.uneven_ =
        unevenStarts(takenStarts & (takenStarts - 1), first.stops, lowSeparators, 0) != 0;
    scan.empty_ = (takenStarts & first.stops) != 0;
    scan.read_ = lastStop + 1;
    scan.lastStop_ = lastStop;
    scan.base_ = text;
    scan.blockDelimiters_ = lowDelimiters;
    scan.blockEnds_ = 0;
    scan.blockSeparators_ = lowSeparators;
    scan.end_ = end;
    scan.fresh_ = false;
    scan.count_ = most;
    return most;
  }

  // The masks of a line's first 32 bytes, or of its first 64 when the 32 hold no end
  // and 64 may be read; ends 0 when the text ends later.
  FIELDS_ALWAYS_INLINE static Masks shortMasks(const DelimiterTable& table,
                                               const char* text, const char* loadEnd) {
    Masks masks = Fill::template fill<32>(table, text);
    if (masks.ends == 0 && loadEnd - text >= 64) {
      const Masks high = Fill::template fill<32>(table, text + 32);
      masks = {masks.delimiters | high.delimiters << 32, high.ends << 32,
               masks.separators | high.separators << 32};
    }
    return masks;
  }

  // A plain line (FieldScan::plainLine), without its fields: where it ends and where
  // its field `key` lies. A line that ends within its first 64 bytes, with 32 of them
  // readable, is looked at here, the others by plainLongLine(). A key at the first
  // field, the usual case, has an entry of its own (plainLine), and a key further on
  // another (plainLineKeyedAt): with one for both, the register saves for the other
  // path cost the usual case 10 instructions a line.
  FIELDS_ALWAYS_INLINE static FieldScan::PlainLine plainLine(const DelimiterTable& table,
                                                             const char* text,
                                                             const char* loadEnd,
                                                             bool emptyAllowed) {
    return plainLineWith(table, text, loadEnd, emptyAllowed, 0, nullptr,
                         OutOfLine<Fill, plainLongLine>::run);
  }
  FIELDS_ALWAYS_INLINE static FieldScan::PlainLine plainLineKeyedAt(
      const DelimiterTable& table, const char* text, const char* loadEnd,
      bool emptyAllowed, std::size_t key, std::size_t* keyOffset) {
    return plainLineWith(table, text, loadEnd, emptyAllowed, key, keyOffset,
                         OutOfLine<Fill, plainLongLine>::run);
  }
  // The look itself. `longer` comes as a parameter: where this called plainLongLine()
  // itself, the compiler gave the usual case's entry one more register to save.
  FIELDS_ALWAYS_INLINE static FieldScan::PlainLine plainLineWith(
      const DelimiterTable& table, const char* text, const char* loadEnd,
      bool emptyAllowed, std::size_t key, std::size_t* keyOffset,
      decltype(ScanKernel::plainLineKeyedAt) longer) {
    constexpr FieldScan::PlainLine kNotPlain{FieldScan::kNotPlain, 0};
    if (loadEnd - text < 32)
      return longer(table, text, loadEnd, emptyAllowed, key, keyOffset);
    const Masks masks = shortMasks(table, text, loadEnd);
    const std::uint64_t ends = masks.ends & -masks.ends;
    if (ends == 0) return longer(table, text, loadEnd, emptyAllowed, key, keyOffset);
    const std::uint64_t separators = masks.separators & (ends - 1);
    if (!onlySeparators(masks, ends, separators) ||
        (!emptyAllowed && emptyField(ends, separators, 1))) {
      return kNotPlain;
    }
    const auto end = static_cast<std::size_t>(std::countr_zero(ends));
    if (text[end] != '\n') {
      return {text + end + 1 == loadEnd ? FieldScan::kNotWhole : FieldScan::kNotPlain, 0};
    }
    if (key == 0) {
      return {end, static_cast<std::size_t>(std::countr_zero(separators | ends))};
    }
    KeyField field{key};
    field.take(separators | ends, 0);
    return field.lineEndingAt(end, keyOffset);
  }

  // Where field `index` of a plain line lies, read off the bits of where its fields
  // stop (its separators and its end) block by block.
  struct KeyField {
    std::size_t toPass;  // the stops still to pass before the field starts
    std::size_t offset = 0;
    std::size_t size = FieldScan::kNotPlain;  // until its stop is found

    // Takes the stops of the block at offset `at` in the line; the last one of the
    // line is its end.
    FIELDS_ALWAYS_INLINE void take(std::uint64_t stops, std::size_t at) {
      for (; toPass != 0 && stops != 0; --toPass) {
        offset = at + static_cast<std::size_t>(std::countr_zero(stops)) + 1;
        stops &= stops - 1;
      }
      if (toPass == 0 && size == FieldScan::kNotPlain && stops != 0) {
        size = at + static_cast<std::size_t>(std::countr_zero(stops)) - offset;
      }
    }
    // The plain line that ends at offset `end`, all its stops taken, its field's offset
    // at `*keyOffset` (unless null, for the first field): kNotPlain where the line
    // ended before the field's stop.
    FieldScan::PlainLine lineEndingAt(std::size_t end, std::size_t* keyOffset) const {
      if (keyOffset != nullptr) {
        *keyOffset = size == FieldScan::kNotPlain ? FieldScan::kNotPlain : offset;
      }
      return {end, size};
    }
  };

  // plainLine() for a line of any length, 64 bytes at a time. A separator as the last
  // byte of one block and the first of the next makes an empty field, as two within a
  // block do.
  FIELDS_ALWAYS_INLINE static FieldScan::PlainLine plainLongLine(
      const DelimiterTable& table, const char* text, const char* loadEnd,
      bool emptyAllowed, std::size_t key, std::size_t* keyOffset) {
    constexpr FieldScan::PlainLine kNotPlain{FieldScan::kNotPlain, 0};
    // Bit 0: the byte before the block is a separator, or the text's start: a separator
    // there starts with an empty field.
    std::uint64_t before = 1;
    KeyField field{key};
    for (const char* base = text;; base += 64) {
      const Masks masks = block(table, base, loadEnd);
      const std::uint64_t ends = masks.ends & -masks.ends;
      const std::uint64_t separators = masks.separators & (ends - 1);
      if (!onlySeparators(masks, ends, separators) ||
          (!emptyAllowed && emptyField(ends, separators, before))) {
        return kNotPlain;
      }
      field.take(separators | ends, static_cast<std::size_t>(base - text));
      if (ends != 0) {
        const char* end = base + std::countr_zero(ends);
        if (*end == '\n') {
          return field.lineEndingAt(static_cast<std::size_t>(end - text), keyOffset);
        }
        // The NUL after the bytes read ends a line whose line feed is not read yet.
        return {end + 1 == loadEnd ? FieldScan::kNotWhole : FieldScan::kNotPlain, 0};
      }
      before = separators >> 63;
    }
  }

  // Field `index` of a plain line of `size` bytes: its offset and size, read off the
  // separator masks 64 bytes at a time; `offset` kNotPlain when the line has fewer
  // fields.
  FIELDS_ALWAYS_INLINE static FieldScan::FieldAt plainField(const DelimiterTable& table,
                                                            const char* text,
                                                            std::size_t size,
                                                            const char* loadEnd,
                                                            std::size_t index) {
    const char* const lineEnd = text + size;
    const char* start = index == 0 ? text : nullptr;
    std::size_t toPass = index;  // separators still to pass before the field starts
    for (const char* base = text;; base += 64) {
      std::uint64_t separators = block(table, base, loadEnd).separators;
      const std::ptrdiff_t left = lineEnd - base;  // the line's bytes from `base` on
      if (left < 64) separators &= (std::uint64_t{1} << left) - 1;
      if (start == nullptr) {
        const auto here = static_cast<std::size_t>(std::popcount(separators));
        if (here < toPass) {
          if (left <= 64) return {FieldScan::kNotPlain, 0};
          toPass -= here;
          continue;
        }
        for (; toPass > 1; --toPass) separators &= separators - 1;
        start = base + std::countr_zero(separators) + 1;
        separators &= separators - 1;
      }
      if (separators != 0) {
        return {static_cast<std::size_t>(start - text),
                static_cast<std::size_t>(base + std::countr_zero(separators) - start)};
      }
      if (left <= 64) {
        return {static_cast<std::size_t>(start - text),
                static_cast<std::size_t>(lineEnd - start)};
      }
    }
  }

  // The fields of the text of `size` bytes at `text`, split with runs, written from
  // `out` on, each after one separator: what writing the split's fields one by one
  // gives, with no split. Without `lead`, a field that starts at `text` goes on one
  // written before: no separator goes before it. Returns the end of what it wrote.
  FIELDS_ALWAYS_INLINE static char* writeSpaced(const DelimiterTable& table,
                                                const char* text, std::size_t size,
                                                const char* loadEnd, bool lead,
                                                char* out) {
    const char* const end = text + size;
    const char separator = table.separator;
    // A field may be copied 16 bytes at a time where it ends by this address.
    const std::uintptr_t copyEnd = reinterpret_cast<std::uintptr_t>(loadEnd) - 16;
    const char* open = lead ? nullptr : text;  // a field that goes on into the next block
    std::uint64_t carry = lead ? 0 : 1;        // the byte before the block is a field's
    for (const char* base = text; base < end; base += 64) {
      const Masks masks = loopBlock(table, base, loadEnd);
      const std::uint64_t inText =
          end - base < 64 ? (std::uint64_t{1} << (end - base)) - 1 : ~std::uint64_t{0};
      auto [starts, stops] =
          fieldsOfBlock(masks.delimiters, inText + 1, inText, carry, true, &carry);
      if (open != nullptr && stops != 0) {
        out = copyField(out, open, base + std::countr_zero(stops), copyEnd);
        stops &= stops - 1;
        open = nullptr;
      }
      // Fields that lie one separator apart go as the bytes from the first to the last
      // one's end (or the block's, where it goes on).
      if (starts != 0 &&
          unevenStarts(starts & (starts - 1), stops, masks.separators, 0) == 0) {
        const bool goesOn = std::popcount(stops) < std::popcount(starts);
        const char* runEnd = goesOn ? base + 64 : base + 63 - std::countl_zero(stops);
        *out++ = separator;
        out = copyField(out, base + std::countr_zero(starts), runEnd, copyEnd);
        if (goesOn) open = runEnd;
        continue;
      }
      while (starts != 0) {
        const char* start = base + std::countr_zero(starts);
        starts &= starts - 1;
        *out++ = separator;
        if (stops == 0) {
          open = start;
          break;
        }
        out = copyField(out, start, base + std::countr_zero(stops), copyEnd);
        stops &= stops - 1;
      }
    }
    if (open != nullptr) out = copyField(out, open, end, copyEnd);
    return out;
  }
  // Copies the bytes from `from` to `to` to `out`, 16 at a time where `to` lies by
  // `copyEnd` (the copy then writes up to 15 bytes past them). Returns the end of the
  // copy.
  FIELDS_ALWAYS_INLINE static char* copyField(char* out, const char* from, const char* to,
                                              std::uintptr_t copyEnd) {
    const auto size = static_cast<std::size_t>(to - from);
    if (reinterpret_cast<std::uintptr_t>(to) <= copyEnd) {
      std::memcpy(out, from, 16);
      if (size > 16) [[unlikely]] {
        for (std::size_t at = 16; at < size; at += 16) {
          std::memcpy(out + at, from + at, 16);
        }
      }
    } else {
      std::memcpy(out, from, size);
    }
    return out + size;
  }

  // split() of a fresh text that ends within the masks of the block at `base`.
  FIELDS_ALWAYS_INLINE static std::uint32_t splitShort(FieldScan& scan, FieldSpan* out,
                                                       const char* base,
                                                       const Masks& masks) {
    const std::uint64_t ends = masks.ends & -masks.ends;
    const std::uint64_t inText = ends - 1;
    std::uint64_t carry;
    BlockFields fields = fieldsOfBlock(masks.delimiters & inText, ends, inText,
                                       scan.runs_ ? 0 : 1, scan.runs_, &carry);
    // The first field has none before it to lie apart from.
    const std::uint64_t laterStarts = fields.starts & (fields.starts - 1);
    scan.uneven_ = unevenStarts(laterStarts, fields.stops, masks.separators, 0) != 0;
    scan.empty_ = (fields.starts & fields.stops) != 0;
    FieldSpan* next = out;
    while (fields.stops != 0) {
      const char* field = base + std::countr_zero(fields.starts);
      const char* stop = base + std::countr_zero(fields.stops);
      *next++ = {field, static_cast<std::size_t>(stop - field)};
      fields.starts &= fields.starts - 1;
      fields.stops &= fields.stops - 1;
    }
    const auto found = static_cast<std::uint32_t>(next - out);
    scan.end_ = base + std::countr_zero(ends);
    scan.read_ = nullptr;
    scan.fresh_ = false;
    scan.count_ = found;
    return found;
  }

  // The split of any text, block by block. A block's fields are read off its masks in
  // pairs, the lowest start with the lowest stop; a field that starts after the block's
  // last stop stops at the first stop of a later one. The spacing and the empty fields
  // are read off the masks too, as far as the fields taken go.
  FIELDS_ALWAYS_INLINE static std::uint32_t split(FieldScan& scan, FieldSpan* out,
                                                  std::uint32_t most, std::uint32_t room,
                                                  bool orWhole) {
    const char* p = scan.read_;
    if (p == nullptr || most == 0) return 0;
    // Members in locals: the stores of the fields could alias them.
    const DelimiterTable& table = *scan.table_;
    const char* const loadEnd = scan.loadEnd_;
    const bool runs = scan.runs_;
    const char* base = scan.base_;
    Masks masks{scan.blockDelimiters_, scan.blockEnds_, scan.blockSeparators_};
    std::uintptr_t offset = scan.offsetOf(p);
    if (offset >= 64) {
      base = p;
      masks = loopBlock(table, p, loadEnd);
      if (scan.fresh_ && masks.ends != 0 && room >= 64 && (orWhole || most >= 64)) {
        return splitShort(scan, out, p, masks);
      }
      offset = 0;
    }
    scan.fresh_ = false;
    // Fields are taken up to `most`, or (with orWhole) up to `room` in the block where
    // the text ends. The field at index `restAt`, if one is reached, is the limit's
    // last: it runs on to the end of the text, its delimiters included.
    const std::ptrdiff_t restAt =
        scan.limit_ != 0 ? scan.limit_ - scan.count_ : PTRDIFF_MAX;
    FieldSpan* const mostEnd = out + most;
    FieldSpan* const lastEnd = orWhole ? out + room : mostEnd;
    FieldSpan* const pairsEnd = restAt < mostEnd - out ? out + restAt : mostEnd;
    FieldSpan* const lastPairsEnd = restAt < lastEnd - out ? out + restAt : lastEnd;
    FieldSpan* next = out;
    bool open = false;  // the last field taken has no stop yet
    // Whether the byte before the block counts for its first bit: a field byte (with
    // runs) or a delimiter (without). A split begins where a field may start.
    std::uint64_t carry = runs ? 0 : 1;
    // The end of the last field taken before this call, and whether it is a separator
    // (for the spacing of the next start). The text's first field has none before it.
    const char* const stopBefore = scan.lastStop_;
    std::uint64_t evenCarry =
        stopBefore != nullptr && *stopBefore == table.separator ? 1 : 0;
    bool noneBefore = stopBefore == nullptr;
    bool uneven = scan.uneven_;
    bool empty = scan.empty_;
    auto lastStop = [&] {
      return next != out ? next[-1].text + next[-1].size : stopBefore;
    };
    for (;;) {
      // The bits from `offset` on, and up to the text's end (`ends` keeps its first).
      const std::uint64_t from = ~std::uint64_t{0} << offset;
      std::uint64_t ends = masks.ends & from;
      ends &= -ends;
      const std::uint64_t inText =
          (ends - 1) & from;  // all of them when the text goes on
      const BlockFields fields = fieldsOfBlock(masks.delimiters & inText, ends, inText,
                                               carry << offset, runs, &carry);
      std::uint64_t starts = fields.starts;
      std::uint64_t stops = fields.stops;
      if (open && stops != 0) {
        next[-1].size =
            static_cast<std::size_t>(base + std::countr_zero(stops) - next[-1].text);
        stops &= stops - 1;
        open = false;
      }
      FieldSpan* const pairsHere = ends != 0 ? lastPairsEnd : pairsEnd;
      if (!open) {
        for (; stops != 0 && next < pairsHere; ++next) {
          const char* start = base + std::countr_zero(starts);
          *next = {start,
                   static_cast<std::size_t>(base + std::countr_zero(stops) - start)};
          starts &= starts - 1;
          stops &= stops - 1;
        }
        if (stops == 0 && starts != 0 && next < pairsHere) {
          (next++)->text = base + std::countr_zero(starts);
          starts &= starts - 1;
          open = true;
        }
      }
      // With runs no field is empty, and once the fields are uneven there is nothing
      // more to learn of them but where they lie.
      if (!(uneven && runs)) {
        const std::uint64_t takenStarts = fields.starts & ~starts;
        const std::uint64_t takenStops = fields.stops & ~stops;
        std::uint64_t tested = takenStarts;
        if (noneBefore && takenStarts != 0) {
          tested &= tested - 1;
          noneBefore = false;
        }
        uneven |=
            unevenStarts(tested, takenStops, masks.separators, evenCarry << offset) != 0;
        empty |= (takenStarts & takenStops) != 0;
        evenCarry = (takenStops & masks.separators) >> 63;
      }
      FieldSpan* const wantedHere = ends != 0 ? lastEnd : mostEnd;
      if (starts != 0 && next - out == restAt && next < wantedHere) {
        const char* start = base + std::countr_zero(starts);
        const char* end = textEndFrom(scan, start, base, masks.ends);
        const char* stop = lastStop();
        uneven |= stop != nullptr && (start != stop + 1 || *stop != table.separator);
        empty |= start == end;
        *next++ = {start, static_cast<std::size_t>(end - start)};
        return keep(scan, next - out, uneven, empty, nullptr, end);
      }
      if (ends != 0 && stops == 0) {
        return keep(scan, next - out, uneven, empty, nullptr,
                    base + std::countr_zero(ends));
      }
      if (ends != 0 || (next == wantedHere && !open)) {
        // A pause after the last field taken, which ends at a delimiter of this block.
        // The block's masks are kept: the next call most often starts in it.
        const char* stop = lastStop();
        scan.lastStop_ = stop;
        scan.base_ = base;
        scan.blockDelimiters_ = masks.delimiters;
        scan.blockEnds_ = masks.ends;
        scan.blockSeparators_ = masks.separators;
        return keep(scan, next - out, uneven, empty, stop + 1, nullptr);
      }
      base += 64;
      masks = loopBlock(table, base, loadEnd);
      offset = 0;
    }
  }
  // What a split found, kept in the scan: `count` fields, the scan going on from `next`,
  // or over where the text ended at `end`.
  FIELDS_ALWAYS_INLINE static std::uint32_t keep(FieldScan& scan, std::ptrdiff_t found,
                                                 bool uneven, bool empty,
                                                 const char* next, const char* end) {
    const auto count = static_cast<std::uint32_t>(found);
    scan.count_ += count;
    scan.uneven_ = uneven;
    scan.empty_ = empty;
    scan.read_ = next;
    if (next == nullptr) scan.end_ = end;
    return count;
  }

  // The rest of the text is looked at block by block, its fields read off the masks as
  // the split reads them: a run while every start lies one separator after a stop.
  FIELDS_ALWAYS_INLINE static FieldScan::Skim skim(const FieldScan& scan) {
    constexpr FieldScan::Skim kNoRun{nullptr, nullptr, false};
    const DelimiterTable& table = *scan.table_;
    if (scan.read_ == nullptr || scan.lastStop_ == nullptr || scan.limit_ != 0 ||
        scan.uneven_ || *scan.lastStop_ != table.separator) {
      return kNoRun;
    }
    std::uint64_t carry = scan.runs_ ? 0 : 1;
    std::uint64_t evenCarry = 1;  // the byte before is the last field's separator
    bool empty = false;
    const char* runEnd = nullptr;
    for (const char* base = scan.read_;; base += 64) {
      const Masks masks = block(table, base, scan.loadEnd_);
      const std::uint64_t ends = masks.ends & -masks.ends;
      const std::uint64_t inText = ends - 1;
      const BlockFields fields = fieldsOfBlock(masks.delimiters & inText, ends, inText,
                                               carry, scan.runs_, &carry);
      if (unevenStarts(fields.starts, fields.stops, masks.separators, evenCarry) != 0) {
        return kNoRun;
      }
      evenCarry = (fields.stops & masks.separators) >> 63;
      empty |= (fields.starts & fields.stops) != 0;
      if (fields.stops != 0) runEnd = base + 63 - std::countl_zero(fields.stops);
      if (ends != 0) {
        if (runEnd == nullptr) return kNoRun;
        return {runEnd, base + std::countr_zero(ends), empty};
      }
    }
  }
};

namespace {

template <class Fill>
constexpr ScanKernel kKernel{Entry<Fill, Kernel<Fill>::split>::run,
                             Entry<Fill, Kernel<Fill>::splitShortText>::run,
                             Entry<Fill, Kernel<Fill>::skim>::run,
                             Entry<Fill, Kernel<Fill>::findTextEnd>::run,
                             Entry<Fill, Kernel<Fill>::plainLine>::run,
                             Entry<Fill, Kernel<Fill>::plainLineKeyedAt>::run,
                             Entry<Fill, Kernel<Fill>::plainField>::run,
                             Entry<Fill, Kernel<Fill>::writeSpaced>::run};

// The kernel of a vector fill for a set of `count` delimiters, at most kMostCompared.
template <template <int> class Fill>
const ScanKernel* vectorKernel(int count) {
  if (count == 1) return &kKernel<Fill<1>>;
  if (count == 2) return &kKernel<Fill<2>>;
  return &kKernel<Fill<-1>>;
}

ScanKind availableScanKind() {
#if FIELDS_USE_AVX2
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return ScanKind::AVX2;
  }
#endif
#if FIELDS_USE_SSE2
  return ScanKind::SSE2;
#else
  return ScanKind::SCALAR;
#endif
}

// The kernel of `kind` for `table`: the table's own where `kind` is SCALAR, where the
// set has more delimiters than the vectors compare with, or where its first byte is
// no delimiter but ends the text (the line feed of a line split in place), so that the
// first row compared is not the separator's.
const ScanKernel* kernelFor(const DelimiterTable& table, [[maybe_unused]] ScanKind kind) {
  if (table.delimiterCount > DelimiterTable::kMostCompared ||
      (table.delimiterCount > 0 && !table.isDelimiter(table.separator))) {
    return &kKernel<TableFill>;
  }
#if FIELDS_USE_AVX2
  if (kind == ScanKind::AVX2) return vectorKernel<Avx2Fill>(table.delimiterCount);
#endif
#if FIELDS_USE_SSE2
  if (kind != ScanKind::SCALAR) return vectorKernel<Sse2Fill>(table.delimiterCount);
#endif
  return &kKernel<TableFill>;
}

}  // namespace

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
  const int best = static_cast<int>(availableScanKind());
  for (int kind = 0; kind < 3; ++kind) {
    kernels[kind] = kernelFor(*this, static_cast<ScanKind>(kind < best ? kind : best));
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

ScanKind activeScanKind = availableScanKind();

ScanKind bestScanKind() { return availableScanKind(); }

ScanKind useScanKind(ScanKind kind) {
  ScanKind best = availableScanKind();
  activeScanKind = static_cast<int>(kind) <= static_cast<int>(best) ? kind : best;
  return activeScanKind;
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
