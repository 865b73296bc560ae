// The plain field scan, the one loop that finds where fields begin and end for both
// the record split (makeFields, readFields) and the in-place line split (LineFields).
// It looks at the bytes 64 at a time: one fill finds the delimiters, the separators and
// the bytes that end the text in a block as bit masks, and the fields are read off the
// bits. Vector code fills the masks (SSE2, or AVX2 where the processor has it); a table
// fills them one byte at a time where there are no vectors or too many delimiters for
// them, with the same results. No intrinsics header is included here: the vector code
// lives in field_scan.cc alone. Not part of the public header.
#ifndef FIELDS_FIELD_SCAN_H_
#define FIELDS_FIELD_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "fields/field_span.h"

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

struct ScanKernel;

// One delimiter set, ready for the scans.
struct DelimiterTable {
  // Distinct delimiters the vector fills compare with; a set with more is scanned
  // through the table.
  static constexpr int kMostCompared = 14;
  unsigned char byteClass[256];
  // How many distinct delimiters the set has, up to kMostCompared + 1.
  int delimiterCount;
  // The set's first byte (NUL for an empty set): the separator of evenly spaced fields.
  char separator;
  // Row 0 holds the NUL, row 1 the line feed when it ends the text (else the NUL
  // again), the next delimiterCount rows the delimiters, the separator first: each
  // byte 32 times over, ready for a vector load.
  alignas(32) unsigned char rows[kMostCompared + 2][32];
  // The split of this set for each scan kind (the best available for a kind the
  // processor lacks), chosen here once.
  const ScanKernel* kernels[3];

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

template <class Fill>
struct Kernel;

// Splits a text into fields by the plain rules: fields end at a delimiter or where the
// text ends; with runs, delimiters before the first field are skipped, a run of them
// ends one field and delimiters at the end make no field; with a limit, the field
// after `limit` fields runs on to the end of the text. The scan never writes; a caller
// may write over a delimiter once the scan has passed it.
//
// The invariant between calls: `read_` is where the next field's scan begins (null
// once the text has ended) and never moves back; the block masks describe the 64 bytes
// from `base_` as they were when filled, and only their bits from `read_` on are used.
class FieldScan {
 public:
  FieldScan(const DelimiterTable& table, ScanKind kind)
      : table_(&table), kernel_(table.kernels[static_cast<int>(kind)]) {}

  // Starts a split of the text at `text`, which ends before `loadEnd` (the bytes up to
  // `loadEnd` may be read); `text` null starts a split that is over.
  void start(const char* text, const char* loadEnd, bool runs, std::uint32_t limit) {
    base_ = nullptr;
    read_ = text;
    loadEnd_ = loadEnd;
    runs_ = runs;
    limit_ = limit;
    count_ = 0;
    lastStop_ = nullptr;
    uneven_ = false;
    empty_ = false;
    fresh_ = limit == 0 && text != nullptr;
  }
  // Goes on with a split from `text` (null when it is over), which found `count`
  // fields so far, the last ending at `lastStop` (null when none), with the spacing
  // and the empty fields as told.
  void resume(const char* text, const char* loadEnd, bool runs, std::uint32_t limit,
              std::uint32_t count, const char* lastStop, bool evenlySpaced,
              bool hasEmptyField) {
    start(text, loadEnd, runs, limit);
    fresh_ = false;
    count_ = count;
    lastStop_ = lastStop;
    uneven_ = !evenlySpaced;
    empty_ = hasEmptyField;
  }
  // resume() of a split that is over: only what it said of its fields is kept.
  void resumeFinished(bool evenlySpaced, bool hasEmptyField) {
    read_ = nullptr;
    uneven_ = !evenlySpaced;
    empty_ = hasEmptyField;
  }

  // Finds up to `most` more fields, in line order, and stores them from `out` on.
  // Returns how many it found: fewer than `most` only when the text has ended. With
  // `orWhole`, it may go on past `most`, up to `room` fields, where the text ends in
  // the block of 64 bytes the last field ended in: the rest costs little then.
  std::uint32_t split(FieldSpan* out, std::uint32_t most, std::uint32_t room,
                      bool orWhole);
  std::uint32_t split(FieldSpan* out, std::uint32_t most) {
    return split(out, most, most, false);
  }

  // A split of a short text in one call, for a scan with no limit that was started
  // before with the same `runs`, into `out` (room for 128 fields). A text at `text`
  // that ends within its first 64 bytes (within 32 when fewer than 64 may be read
  // before `loadEnd`) is split whole; one that ends within its first 128, where 128 may
  // be read, is split whole too unless it has more fields than `most` and the number
  // takePastMost() sets: then, where the first `most` end in its first 64 bytes, the
  // split takes them and pauses, as split() would. Returns how many fields it found,
  // and textEnd() tells where the text ends (also where the split paused); else
  // returns kNotShort and the scan is left as it was. The 32 bytes from `text` must be
  // readable. Most lines are short, and a line is read in fewer steps this way.
  static constexpr std::uint32_t kNotShort = UINT32_MAX;
  std::uint32_t splitShortText(FieldSpan* out, const char* text, const char* loadEnd,
                               std::uint32_t most);
  // How many fields past `most` splitShortText() takes in the same call rather than
  // pause: 16 unless set, as a later split of them costs more than that.
  void takePastMost(std::uint32_t fields) { pastMost_ = fields; }

  // Whether the text at `text` is a plain line: it ends at a line feed before
  // `loadEnd`, its only delimiters are the set's first byte, and none of its fields is
  // empty (a separator first, last or next to another), unless `emptyAllowed` (for a
  // split without runs). Such a line's fields are its bytes cut at each separator: a
  // writer may copy it as it lies. Gives the offset of the line feed and the size of
  // field `key`, whose offset goes to `*keyOffset` unless `key` is 0 (kNotPlain when
  // the line has fewer fields), or `end` kNotPlain, or kNotWhole where the line is
  // plain as far as it goes but ends at the NUL right before `loadEnd`, the end of the
  // bytes read. The bytes before `loadEnd` end in a NUL; the scan's state is not used.
  // (Two words come back in registers, a third would not.)
  static constexpr std::size_t kNotPlain = SIZE_MAX;
  static constexpr std::size_t kNotWhole = SIZE_MAX - 1;
  struct PlainLine {
    std::size_t end;
    std::size_t keySize;
  };
  PlainLine plainLine(const char* text, const char* loadEnd, bool emptyAllowed,
                      std::size_t key, std::size_t* keyOffset) const;
  // Field `index` of a plain line at `text` of `size` bytes (without its line feed):
  // its offset and size; `offset` kNotPlain when the line has fewer fields.
  struct FieldAt {
    std::size_t offset;
    std::size_t size;
  };
  FieldAt plainField(const char* text, std::size_t size, const char* loadEnd,
                     std::size_t index) const;

  // Writes the fields of the `size` bytes at `text` (bytes up to `loadEnd` may be
  // read), split with runs, from `out` on, each after one separator, the set's first
  // byte; without `lead`, a field that starts at `text` goes on one written before and
  // has none. Returns the end of what it wrote, at most `size` + 1 bytes; it may write
  // up to 15 bytes past that. The scan's state is not used.
  char* writeSpaced(const char* text, std::size_t size, const char* loadEnd, bool lead,
                    char* out) const;

  // True when every two neighbouring fields found so far lie exactly one byte apart,
  // the set's first.
  bool evenlySpaced() const { return !uneven_; }
  // True when a field found so far is empty.
  bool hasEmptyField() const { return empty_; }

  // True once the text has no more fields; textEnd() is then the byte that ended it
  // (and after splitShortText(), see there).
  bool finished() const { return read_ == nullptr; }
  const char* textEnd() const { return end_; }
  // Where the next field's scan begins; null once finished.
  const char* position() const { return read_; }

  // The first byte that ends the text at or after position(), without moving the
  // scan. Only before finished().
  const char* findTextEnd() const;

  // What skim() learns of the rest of a text.
  struct Skim {
    // The end of the text's last field; null when the fields from position() on do not
    // lie one separator apart or there are none.
    const char* runEnd;
    const char* textEnd;  // the byte that ends the text, when runEnd is set
    bool hasEmptyField;   // a field from position() on is empty
  };
  // Looks at the rest of the text without splitting it: whether its fields lie one
  // separator apart, from each other and from the last field found, so that the bytes
  // from position() to the last one's end are those fields joined by the separator.
  // Only a split that found fields evenly spaced, paused before the text's end and has
  // no limit can be skimmed; for any other, runEnd is null. The scan does not move.
  Skim skim() const;
  // Takes the rest of the text as one field where skim() finds it one run (and, with
  // `emptyBreaksRun`, none of its fields empty): stores it at `out`, and the scan is
  // over. Returns false, the scan unmoved, where it does not.
  bool takeRun(FieldSpan* out, bool emptyBreaksRun);

 private:
  template <class Fill>
  friend struct Kernel;

  // The offset of `p` in the block, 64 or more when it lies outside.
  std::uintptr_t offsetOf(const char* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base_);
  }

  const DelimiterTable* table_;
  const ScanKernel* kernel_;
  // The masks of the block at base_, kept apart: the compiler would move them as one
  // value, through memory after each fill, with a stall.
  std::uint64_t blockDelimiters_ = 0;
  const char* base_ = nullptr;
  std::uint64_t blockEnds_ = 0;
  std::uint64_t blockSeparators_ = 0;
  const char* loadEnd_ = nullptr;
  const char* read_ = nullptr;
  const char* end_ = nullptr;
  const char* lastStop_ = nullptr;  // where the last field found ended
  std::uint32_t count_ = 0;
  std::uint32_t limit_ = 0;
  std::uint32_t pastMost_ = 16;  // see takePastMost()
  bool runs_ = false;
  bool uneven_ = false;
  bool empty_ = false;
  // Nothing is split yet of a text there is, and there is no limit: a short text may
  // be split whole at once. A flag of its own, as loading count_ and limit_ together
  // right after start() stored them apart would stall.
  bool fresh_ = false;
};

// One kernel of the scan: Kernel<Fill>'s split, skim and search for the text's end,
// each with its fill inlined.
struct ScanKernel {
  std::uint32_t (*split)(FieldScan& scan, FieldSpan* out, std::uint32_t most,
                         std::uint32_t room, bool orWhole);
  std::uint32_t (*splitShortText)(FieldScan& scan, FieldSpan* out, const char* text,
                                  const char* loadEnd, std::uint32_t most);
  FieldScan::Skim (*skim)(const FieldScan& scan);
  const char* (*findTextEnd)(const FieldScan& scan);
  FieldScan::PlainLine (*plainLine)(const DelimiterTable& table, const char* text,
                                    const char* loadEnd, bool emptyAllowed);
  FieldScan::PlainLine (*plainLineKeyedAt)(const DelimiterTable& table, const char* text,
                                           const char* loadEnd, bool emptyAllowed,
                                           std::size_t key, std::size_t* keyOffset);
  FieldScan::FieldAt (*plainField)(const DelimiterTable& table, const char* text,
                                   std::size_t size, const char* loadEnd,
                                   std::size_t index);
  char* (*writeSpaced)(const DelimiterTable& table, const char* text, std::size_t size,
                       const char* loadEnd, bool lead, char* out);
};

inline std::uint32_t FieldScan::split(FieldSpan* out, std::uint32_t most,
                                      std::uint32_t room, bool orWhole) {
  return kernel_->split(*this, out, most, room, orWhole);
}
inline std::uint32_t FieldScan::splitShortText(FieldSpan* out, const char* text,
                                               const char* loadEnd, std::uint32_t most) {
  return kernel_->splitShortText(*this, out, text, loadEnd, most);
}
inline FieldScan::PlainLine FieldScan::plainLine(const char* text, const char* loadEnd,
                                                 bool emptyAllowed, std::size_t key,
                                                 std::size_t* keyOffset) const {
  // A key at the first field is looked for by steps of its own, the usual case's.
  if (key == 0) return kernel_->plainLine(*table_, text, loadEnd, emptyAllowed);
  return kernel_->plainLineKeyedAt(*table_, text, loadEnd, emptyAllowed, key, keyOffset);
}
inline FieldScan::FieldAt FieldScan::plainField(const char* text, std::size_t size,
                                                const char* loadEnd,
                                                std::size_t index) const {
  return kernel_->plainField(*table_, text, size, loadEnd, index);
}
inline char* FieldScan::writeSpaced(const char* text, std::size_t size,
                                    const char* loadEnd, bool lead, char* out) const {
  return kernel_->writeSpaced(*table_, text, size, loadEnd, lead, out);
}
inline const char* FieldScan::findTextEnd() const { return kernel_->findTextEnd(*this); }
inline FieldScan::Skim FieldScan::skim() const { return kernel_->skim(*this); }

}  // namespace fields_internal

#endif  // FIELDS_FIELD_SCAN_H_
