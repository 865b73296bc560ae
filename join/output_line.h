// How a line is written: the default joined line and the output-list line, both built
// in the output buffer from field lengths the split already knows.
#ifndef JOIN_OUTPUT_LINE_H_
#define JOIN_OUTPUT_LINE_H_

#include <cstddef>
#include <cstdint>

#include "fields/line_fields.h"
#include "join/copy_bytes.h"
#include "join/settings.h"
#include "platform/output_stream.h"

using fields_internal::LineFields;

// Writes the default joined line: the key, the other fields of the file-1 line, then
// those of the file-2 line, empty ones as the filler, and a line feed. Both lines are
// split whole.
void writeJoinedLine(const JoinSettings& settings, const LineFields& line1,
                     const LineFields& line2, platform::OutputStream* out);

// writeJoinedLine for the lines whose keys are their first fields, when both can be
// copied in runs (evenly spaced, and no empty field where `fillsEmpty`) and the line
// fits in the output buffer: the key, and the rest of each line as one run. Returns
// false, with nothing written, for any other pair.
inline bool writeJoinedRestRuns(const LineFields& line1, const LineFields& line2,
                                bool fillsEmpty, char separator, platform::OutputStream* out) {
  if (!line1.evenlySpaced() || !line2.evenlySpaced() ||
      (fillsEmpty && (line1.hasEmptyField() || line2.hasEmptyField()))) {
    return false;
  }
  // The bytes after the key: from the second field to the end of the last.
  auto rest = [](const LineFields& line) {
    std::uint32_t count = line.count();
    if (count < 2) return fields_internal::FieldSpan{nullptr, 0};
    const fields_internal::FieldSpan& last = line[count - 1];
    return fields_internal::FieldSpan{
        line[1].text, static_cast<std::size_t>(last.text + last.size - line[1].text)};
  };
  const fields_internal::FieldSpan key = line1[0];
  const fields_internal::FieldSpan rest1 = rest(line1);
  const fields_internal::FieldSpan rest2 = rest(line2);
  std::size_t size = key.size + 1 + (rest1.text != nullptr ? rest1.size + 1 : 0) +
                     (rest2.text != nullptr ? rest2.size + 1 : 0);
  char* cursor = out->reserveLine(size);
  if (cursor == nullptr) return false;
  copyBytes(cursor, key.text, key.size);
  cursor += key.size;
  for (const fields_internal::FieldSpan& run : {rest1, rest2}) {
    if (run.text == nullptr) continue;
    *cursor++ = separator;
    copyBytes(cursor, run.text, run.size);
    cursor += run.size;
  }
  *cursor++ = '\n';
  out->commitLine(cursor);
  return true;
}

// Writes one output-list line for the line of file 1 and the line of file 2, either of
// which may be null (an unpaired line of the other file). The lines are split at least
// as far as the list names.
void printOutputList(const JoinSettings& settings, const LineFields* line1,
                     const LineFields* line2, platform::OutputStream* out);

// Writes an unpaired line as it was split: its fields with the separator between them,
// and a line feed when the line had one (as writeFields does). The line is split whole.
void writeUnpairedLine(const JoinSettings& settings, const LineFields& line,
                       platform::OutputStream* out);

#endif  // JOIN_OUTPUT_LINE_H_
