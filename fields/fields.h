// The field-record library: reads one line of any length from an input stream, splits
// it into fields at the bytes of a delimiter set (with runs of delimiters, a field
// limit, quotes and backslash escapes on request), writes a record back with one
// separator byte between its fields, and releases records.
//
// The library never prints and never exits: it reports failure through its results
// (and errno, where said). Text is byte text ended by a NUL byte; bytes 128 to 255 are
// ordinary bytes. A line holding a NUL byte still ends at its line feed, but its text,
// and so its fields, read as ending at its first NUL.
#ifndef FIELDS_FIELDS_H_
#define FIELDS_FIELDS_H_

#include <cstdint>
#include <memory>

#include "fields/field_flags.h"  // the split flags FIELD_... and decodeEscape

namespace platform {
class InputStream;
class OutputStream;
}  // namespace platform

// One split line.
struct FieldRecord {
  std::uint32_t count;      // number of fields
  std::int32_t hadNewline;  // 1 when the line ended in a line feed that was removed
  char* lineBuffer;         // the owned line text, or null when the caller keeps the text
  // Entries 0 to count-1 point to the NUL-terminated field texts, in line order, inside
  // the line's text and without overlap; entry `count` is null. The array may have
  // more slots than count+1.
  char** fields;
};

// The two settings below are plain values shared by the whole process, without a lock:
// set them before threads split lines, or from one thread only. What the library keeps
// between calls besides them is per thread: released records and line buffers kept for
// reuse (a few, bounded in size), and the table of the last delimiter set used.

// Size in bytes of the buffer in which readFields starts each line, and the step by
// which it grows it. Default 512; values below 2 act as 2.
extern std::uint32_t fieldLineIncrement;
// Number of field slots with which makeFields starts (unless the limit calls for
// fewer), and the step by which it grows the array. Default 20; 0 acts as 1.
extern std::uint32_t fieldSlotIncrement;

// Reads the next line of `stream` (up to and including its line feed, of any length)
// and splits it with makeFields; the record owns the line's text. A last line without
// a line feed still makes a record, with hadNewline 0.
// Returns null at the end of input and on failure; errno then tells which: 0 at the
// end of input, ENOMEM when memory ran out, otherwise the stream's read error. A read
// error after part of a line was read ends that line there; the next call reports it.
// The caller owns the record and releases it with freeFields(). Never closes `stream`.
FieldRecord* readFields(platform::InputStream* stream, const char* delimiters,
                        unsigned char flags, std::uint32_t limit);

// Splits `text`, one line with or without its line feed, into a new record, changing
// it in place: the final line feed is removed (hadNewline 1), NUL bytes are written
// over the delimiters that end fields, and with quote or escape flags field texts are
// compacted toward their starts.
// `delimiters`: each byte of this NUL-terminated text is a delimiter; an empty set
// makes the whole line one field. `limit`: 0 for none, else at most limit+1 fields,
// the last holding the rest of the line unsplit, delimiters included. When a split
// ends by its limit after a field whose text was compacted, the last field holds that
// compacted text followed directly by the rest of the line.
// When `ownsText` is nonzero the record takes `text` over: it must come from
// std::malloc, the library may reallocate it, and it is released with the record, or
// at once when makeFields fails. Otherwise the caller keeps `text` in place and
// unchanged for as long as the record is used.
// Returns null when memory runs out (errno ENOMEM), having released everything it held.
FieldRecord* makeFields(char* text, int ownsText, const char* delimiters,
                        unsigned char flags, std::uint32_t limit);

// Writes the fields of `record` to `stream` with the byte `separator` between two
// fields, then a line feed if the line had one. Every write is attempted; returns 1
// when the stream has failed (now or before), else 0.
int writeFields(platform::OutputStream* stream, const FieldRecord* record,
                char separator);

// Releases `record`, its field array and the text it owns. Given null, does nothing.
void freeFields(FieldRecord* record);

// Owns a record for C++ callers: `record.reset(); record.reset(readFields(...));`
// releases the old record before the next is read.
struct FieldRecordDeleter {
  void operator()(FieldRecord* record) const { freeFields(record); }
};
using FieldRecordPtr = std::unique_ptr<FieldRecord, FieldRecordDeleter>;

#endif  // FIELDS_FIELDS_H_
