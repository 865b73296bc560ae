// What the library keeps beside each record. Not part of the public header; outside
// callers see FieldRecord.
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

}  // namespace fields_internal

#endif  // FIELDS_RECORD_BLOCK_H_
