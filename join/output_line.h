// How a line is written: the default joined line, the output-list line and the
// unpaired line, each built in the output buffer from field lengths the split already
// knows.
#ifndef JOIN_OUTPUT_LINE_H_
#define JOIN_OUTPUT_LINE_H_

#include <cstddef>
#include <cstdint>

#include "fields/line_fields.h"
#include "join/copy_bytes.h"
#include "join/settings.h"
#include "platform/output_stream.h"

namespace output_line_internal {

// The bytes of fields `first` to `end` - 1 (at least one) of an evenly spaced line, the
// separators between them included.
inline fields_internal::FieldSpan fieldRun(const fields_internal::LineFields& line,
                                           std::uint32_t first, std::uint32_t end) {
  const char* start = line[first].text;
  return {start,
          static_cast<std::size_t>(line[end - 1].text + line[end - 1].size - start)};
}

// writeJoinedLine field by field: for lines that are not evenly spaced or have an
// empty field that the filler replaces.
void writeJoinedFields(const JoinSettings& settings,
                       const fields_internal::LineFields& line1,
                       const fields_internal::LineFields& line2,
                       platform::OutputStream* out);

// Writes `pieces[0]`, then each of the other `count` - 1 pieces after `separator`, then
// a line feed, piece by piece: a joined line that cannot go into the output buffer at
// once.
void writeJoinedPieces(const fields_internal::FieldSpan* pieces, int count,
                       char separator, platform::OutputStream* out);

}  // namespace output_line_internal

// Writes the default joined line: the key as file 1's line has it (even when empty),
// then the other fields of the file-1 line, then those of the file-2 line, each after
// the separator, empty ones as the filler, and a line feed. Both lines are split whole.
// Where a line is evenly spaced and has no empty field that the filler would replace,
// its fields before and after its key go out as one run of bytes each; the line is
// then copied into the output buffer in one go.
inline void writeJoinedLine(const JoinSettings& settings,
                            const fields_internal::LineFields& line1,
                            const fields_internal::LineFields& line2,
                            platform::OutputStream* out) {
  using fields_internal::FieldSpan;
  using output_line_internal::fieldRun;
  const bool fillsEmpty = settings.emptyFiller[0] != '\0';
  if (!line1.evenlySpaced() || !line2.evenlySpaced() ||
      (fillsEmpty && (line1.hasEmptyField() || line2.hasEmptyField()))) {
    output_line_internal::writeJoinedFields(settings, line1, line2, out);
    return;
  }
  // The key, then for each line the run of fields before its key and the run after
  // it, where there are such fields.
  const std::uint32_t join1 = static_cast<std::uint32_t>(settings.joinField[0]);
  const std::uint32_t join2 = static_cast<std::uint32_t>(settings.joinField[1]);
  FieldSpan pieces[5];
  int count = 0;
  pieces[count++] = line1[join1];
  if (join1 > 0) pieces[count++] = fieldRun(line1, 0, join1);
  if (join1 + 1 < line1.count())
    pieces[count++] = fieldRun(line1, join1 + 1, line1.count());
  if (join2 > 0) pieces[count++] = fieldRun(line2, 0, join2);
  if (join2 + 1 < line2.count())
    pieces[count++] = fieldRun(line2, join2 + 1, line2.count());
  std::size_t size = pieces[0].size + count;
  for (int i = 1; i < count; ++i) size += pieces[i].size;
  const char separator = settings.separator();
  char* cursor = out->reserveLine(size);
  if (cursor == nullptr) {
    output_line_internal::writeJoinedPieces(pieces, count, separator, out);
    return;
  }
  copyBytes(cursor, pieces[0].text, pieces[0].size);
  cursor += pieces[0].size;
  for (int i = 1; i < count; ++i) {
    *cursor++ = separator;
    copyBytes(cursor, pieces[i].text, pieces[i].size);
    cursor += pieces[i].size;
  }
  *cursor++ = '\n';
  out->commitLine(cursor);
}

// Writes one output-list line for the line of file 1 and the line of file 2, either of
// which may be null (an unpaired line of the other file). The lines are split at least
// as far as the list names.
void printOutputList(const JoinSettings& settings,
                     const fields_internal::LineFields* line1,
                     const fields_internal::LineFields* line2,
                     platform::OutputStream* out);

// Writes an unpaired line as it was split: its fields with the separator between them,
// and a line feed when the line had one (as writeFields does). The line is split whole.
void writeUnpairedLine(const JoinSettings& settings,
                       const fields_internal::LineFields& line,
                       platform::OutputStream* out);

#endif  // JOIN_OUTPUT_LINE_H_
