// Splits a line given in the program and each line of standard input with the
// installed field-record library and writes the second field of each.
#include <cstdio>

#include "fields/fields.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

int main() {
  char line[] = "alpha  beta gamma\n";
  FieldRecord* record = makeFields(line, 0, " ", FIELD_RUNS, 0);
  if (record == nullptr) return 1;
  std::printf("%u %s\n", record->count, record->fields[1]);
  std::fflush(stdout);
  freeFields(record);

  // The streams come from the installed platform library, linked through fields.
  platform::InputStream input(0);
  platform::OutputStream output(1);
  while (FieldRecord* next = readFields(&input, ",", 0, 0)) {
    FieldRecordPtr owned(next);
    if (owned->count > 1) {
      output.write(owned->fields[1]);
      output.endLine();
    }
  }
  return input.failed() || !output.flush() ? 1 : 0;
}
