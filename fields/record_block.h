// What the library keeps beside each record, and the choice of the field scan. Not
// part of the public header; outside callers see FieldRecord.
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
  std::size_t slotCapacity;  // entries allocated in record.fields
  std::size_t lineCapacity;  // bytes of record.lineBuffer, 0 when not known
  // How far a vector load may read: the end of the line's block when the record owns
  // it and its size is known, else one past the NUL that ends the text.
  const char* loadEnd;
  RecordBlock* nextFree;
};

// The ways the plain field scan can look for delimiters. The best one this processor
// has is chosen at the first split; tests may choose another.
enum class ScanKind { SCALAR, SSE2, AVX2 };
ScanKind bestScanKind();
// Makes later splits of this process use `kind`, or the best available when the
// processor lacks it. Returns the kind now in use.
ScanKind useScanKind(ScanKind kind);

}  // namespace fields_internal

#endif  // FIELDS_RECORD_BLOCK_H_
