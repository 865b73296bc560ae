// What the library keeps beside each record, and the richer reading the join uses:
// field lengths known from the split, and lines split only as far as their key until
// the rest is needed. Not part of the public header; outside callers see FieldRecord.
#ifndef FIELDS_RECORD_BLOCK_H_
#define FIELDS_RECORD_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fields/fields.h"

namespace fields_internal {

// A record and its bookkeeping; `record` comes first, so a FieldRecord* handed out by
// the library is the address of its block.
struct RecordBlock {
  FieldRecord record;
  // The length of each field's text, in the same block as record.fields, right behind
  // its slotCapacity pointers.
  std::uint32_t* lengths;
  std::size_t slotCapacity;  // entries allocated in record.fields (and lengths)
  std::size_t lineCapacity;  // bytes of record.lineBuffer, 0 when not known
  // How far a vector load may read: the end of the line's block when the record owns
  // it and its size is known, else one past the NUL that ends the text.
  const char* loadEnd;
  // A record split only as far as its key: the last field holds the rest of the line,
  // and the split goes on from there with these when finishSplit() asks for it.
  bool partial;
  unsigned char flags;
  std::uint32_t limit;
  const char* delimiters;
  RecordBlock* nextFree;
};

inline const RecordBlock* blockOf(const FieldRecord* record) {
  return reinterpret_cast<const RecordBlock*>(record);
}

// The length recorded for the last field of a split ended by its limit, which holds
// the rest of the line, whose end the split never looked for.
inline constexpr std::uint32_t kLengthUnknown = UINT32_MAX;

// The length of the text of field `i` (below record->count) of a record made by this
// library.
inline std::size_t fieldLength(const FieldRecord* record, std::uint32_t i) {
  std::uint32_t length = blockOf(record)->lengths[i];
  return length != kLengthUnknown ? length : std::strlen(record->fields[i]);
}

// readFields, but the split stops after the first `firstFields` fields (when that is
// tighter than `limit`); finishSplit() splits the rest later, up to `limit`, as
// readFields would have. `delimiters` must stay valid until then. firstFields 0 splits
// the whole line at once.
FieldRecord* readFieldsFirst(platform::InputStream* stream, const char* delimiters,
                             unsigned char flags, std::uint32_t limit,
                             std::uint32_t firstFields);

// Splits what a record from readFieldsFirst() left whole. Returns false, with errno
// ENOMEM, when the field array could not grow; the record is then still valid, with
// the fields split so far. Does nothing for a record already split whole.
bool finishSplit(FieldRecord* record);

// The ways the plain field scan can look for delimiters. The best one this processor
// has is chosen at the first split; tests may choose another.
enum class ScanKind { SCALAR, SSE2, AVX2 };
ScanKind bestScanKind();
// Makes later splits of this process use `kind`, or the best available when the
// processor lacks it. Returns the kind now in use.
ScanKind useScanKind(ScanKind kind);

}  // namespace fields_internal

#endif  // FIELDS_RECORD_BLOCK_H_
