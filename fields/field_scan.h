// The plain field scan, the one loop that finds where fields begin and end for both
// the record split (makeFields, readFields) and the in-place line split (LineFields).
// It looks at the bytes 64 at a time: one step finds every delimiter and every byte
// that ends the text in the block, as two bit masks, and the fields are then read off
// the bits. Vector code fills the masks (SSE2, or AVX2 where the processor has it,
// chosen once); a table fills them one byte at a time where there are no vectors or
// too many delimiters for them, with the same results. No intrinsics header is
// included here: the vector code lives in field_scan.cc alone.
// Not part of the public header.
#ifndef FIELDS_FIELD_SCAN_H_
#define FIELDS_FIELD_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace fields_internal {

// The ways the masks of a block can be filled. The best one this processor has is
// chosen at start-up; tests may choose another.
enum class ScanKind { SCALAR, SSE2, AVX2 };
// The kind in use, set by useScanKind().
extern ScanKind activeScanKind;
ScanKind bestScanKind();
// Makes later splits of this process use `kind`, or the best available when the
// processor lacks it. Returns the kind now in use.
ScanKind useScanKind(ScanKind kind);

// The class of each byte value for one split: an ordinary byte, a delimiter, or a byte
// that ends the text (the NUL, never a delimiter; for a line split in place, also the
// line feed).
enum ByteClass : unsigned char { ORDINARY = 0, DELIMITER = 1, TEXT_END = 2 };

// The bits of one block of 64 bytes: bit i stands for byte i of the block.
struct BlockMasks {
  std::uint64_t delimiters;
  std::uint64_t ends;  // bytes that end the text
};

struct DelimiterTable;
// Fills the masks of the 64 bytes at `p`. Bytes from `loadEnd` on are never read; the
// text ends before it, and the bits past the text's end are of no meaning.
using BlockFill = BlockMasks (*)(const DelimiterTable& table, const char* p,
                                 const char* loadEnd);

// One delimiter set, ready for the scans.
struct DelimiterTable {
  // Distinct delimiters the vector fills compare with; a set with more is scanned
  // through the table.
  static constexpr int kMostCompared = 14;
  unsigned char byteClass[256];
  // How many distinct delimiters the set has, up to kMostCompared + 1.
  int delimiterCount;
  // Row 0 holds the NUL, row 1 the line feed when it ends the text (else the NUL
  // again), the next delimiterCount rows the delimiters: each byte 32 times over,
  // ready for a vector load.
  alignas(32) unsigned char rows[kMostCompared + 2][32];

  // With `lineFeedEnds` the line feed ends the text like the NUL (and is no delimiter),
  // for a line scanned in place with its line feed.
  void build(const char* delimiters, bool lineFeedEnds = false);
  bool isDelimiter(char c) const {
    return byteClass[static_cast<unsigned char>(c)] == DELIMITER;
  }
};

// The table for `delimiters`. Lines are split again and again at the same set, so the
// last table built is kept (per thread) and reused while the set's bytes are the same.
const DelimiterTable& delimiterTableFor(const char* delimiters);

// The fill for `table` with `kind`: the table's own where `kind` is SCALAR or the set
// has more delimiters than the vectors compare with.
BlockFill blockFillFor(const DelimiterTable& table, ScanKind kind);

// Splits a text into fields, one field a call, by the plain rules: fields end at a
// delimiter or where the text ends; with runs, delimiters before the first field are
// skipped, a run of them ends one field and delimiters at the end make no field; with
// a limit, the field after `limit` fields runs on to the end of the text. The scan
// never writes; a caller may write over a delimiter once the scan has passed it.
//
// The invariant: `read_` is where the next field's scan begins (null once the text has
// ended) and never moves back; the masks describe the 64 bytes from `base_`, as they
// were when filled.
class FieldScan {
 public:
  FieldScan(const DelimiterTable& table, ScanKind kind)
      : table_(&table), fill_(blockFillFor(table, kind)) {}

  // Starts a split of the text at `text`, which ends before `loadEnd` (the bytes up to
  // `loadEnd` may be read). `count` fields are taken as split already.
  void start(const char* text, const char* loadEnd, bool runs, std::uint32_t limit,
             std::uint32_t count = 0) {
    read_ = text;
    loadEnd_ = loadEnd;
    runs_ = runs;
    limit_ = limit;
    count_ = count;
    base_ = nullptr;
  }

  // Finds the next field: returns its first byte and sets `*fieldEnd` to the byte that
  // ends it (a delimiter, or the byte that ends the text). Returns null when the text
  // holds no more fields.
  const char* next(const char** fieldEnd) {
    const char* p = read_;
    if (p == nullptr) return nullptr;
    if (runs_) {
      p = find(p, Pick::NOT_DELIMITER);
      if (isEnd(p)) {
        end_ = p;
        read_ = nullptr;
        return nullptr;
      }
    }
    const char* start = p;
    p = find(p, Pick::STOP);
    ++count_;
    if (isEnd(p)) {
      end_ = p;
      read_ = nullptr;
    } else if (limit_ != 0 && count_ > limit_) {
      // The last field runs on to the end of the text, its delimiter included.
      p = find(p, Pick::END);
      end_ = p;
      read_ = nullptr;
    } else {
      read_ = p + 1;
    }
    *fieldEnd = p;
    return start;
  }

  // True once the text has no more fields; textEnd() is then the byte that ended it.
  bool finished() const { return read_ == nullptr; }
  const char* textEnd() const { return end_; }
  // Where the next field's scan begins; null once finished.
  const char* position() const { return read_; }

  // The first byte that ends the text at or after position(), without moving the
  // scan. Only before finished().
  const char* findTextEnd() const;

 private:
  enum class Pick { STOP, NOT_DELIMITER, END };

  static std::uint64_t picked(const BlockMasks& masks, Pick pick) {
    switch (pick) {
      case Pick::STOP:
        return masks.delimiters | masks.ends;
      case Pick::NOT_DELIMITER:
        return ~masks.delimiters;
      case Pick::END:
        break;
    }
    return masks.ends;
  }

  // The offset of `p` in the block, 64 or more when it lies outside.
  std::uintptr_t offsetOf(const char* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base_);
  }

  // The first byte at or after `p` that `pick` picks. The text's end is picked by
  // each, so the search never passes it.
  const char* find(const char* p, Pick pick) {
    for (;;) {
      std::uintptr_t offset = offsetOf(p);
      if (offset < 64) {
        std::uint64_t bits = picked(masks_, pick) >> offset;
        if (bits != 0) return p + std::countr_zero(bits);
        p = base_ + 64;
      }
      base_ = p;
      masks_ = fill_(*table_, p, loadEnd_);
    }
  }

  // Whether `p`, a byte that a search just found, ends the text.
  bool isEnd(const char* p) const { return (masks_.ends >> offsetOf(p) & 1) != 0; }

  const DelimiterTable* table_;
  BlockFill fill_;
  const char* base_ = nullptr;
  BlockMasks masks_{0, 0};
  const char* loadEnd_ = nullptr;
  const char* read_ = nullptr;
  const char* end_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t limit_ = 0;
  bool runs_ = false;
};

}  // namespace fields_internal

#endif  // FIELDS_FIELD_SCAN_H_
