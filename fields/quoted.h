// The quoted field scan, which makeFields uses in place of the plain scan when a quote
// or escape flag is set. Not part of the public header.
#ifndef FIELDS_QUOTED_H_
#define FIELDS_QUOTED_H_

#include "fields/field_scan.h"

namespace fields_internal {

// Scans one field with quotes and escapes, compacting its text in place. `start` is
// the field's first character; `flags` are the split flags with the shell-quote rule
// already applied. Returns the read position, on the delimiter or the NUL that ends
// the field, and sets `*textEnd` to the end of the field's text (the write position),
// which never lies past the read position.
char* scanQuotedField(char* start, const DelimiterTable& table, unsigned char flags,
                      char** textEnd);

}  // namespace fields_internal

#endif  // FIELDS_QUOTED_H_
