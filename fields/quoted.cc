// The quoted scan and backslash escapes. (Placeholder: scans like the plain scan until
// quotes and escapes are built.)
#include "fields/fields.h"
#include "fields/split.h"

namespace fields_internal {

char* scanQuotedField(char* start, const DelimiterTable& table, unsigned char /*flags*/,
                      char** textEnd) {
  char* read = start;
  while (table.byteClass[static_cast<unsigned char>(*read)] == ORDINARY) ++read;
  *textEnd = read;
  return read;
}

}  // namespace fields_internal

int decodeEscape(const char* /*source*/, char** /*cursor*/, int /*strip*/) { return 1; }
