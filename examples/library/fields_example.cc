// Reads a file of comma-separated lines with the field-record library and writes
// for each line its number of fields and the fields in brackets, so that empty
// ones show.
// Usage: fields_example FILE
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fields/fields.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fields_example FILE\n", stderr);
    return 2;
  }
  const int fd = platform::openForReading(argv[1]);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  platform::InputStream input(fd);  // the descriptor stays open until the program ends
  platform::OutputStream output(1);

  // Every comma ends a field, so empty fields are kept; a field that begins with a
  // double quote runs to the closing quote, commas included, and the quotes are
  // dropped.
  const unsigned char flags = FIELD_DOUBLE_QUOTES | FIELD_STRIP_QUOTES;
  FieldRecordPtr record;
  for (;;) {
    record.reset();  // the old line is released before the next is read
    record.reset(readFields(&input, ",", flags, 0));
    if (!record) break;
    const std::string count = std::to_string(record->count) + ":";
    output.write(count.c_str());
    for (std::uint32_t i = 0; i < record->count; ++i) {
      output.write(" [");
      output.write(record->fields[i]);
      output.write("]");
    }
    output.endLine();
  }
  const int readError = errno;  // readFields says why it returned null: 0 at the end
  if (readError != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(readError));
    return 1;
  }
  if (!output.flush()) {
    std::fprintf(stderr, "standard output: %s\n", std::strerror(output.error()));
    return 1;
  }
  return 0;
}
