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

// The bytes of fields `first` to `end` - 1 of an evenly spaced line, the separators
// between them included; a null text when there are none.
template <class Line>
FieldSpan fieldRun(const Line& line, std::uint32_t first, std::uint32_t end) {
  if (first >= end) return {nullptr, 0};
  const char* start = line[first].text;
  return {start,
          static_cast<std::size_t>(line[end - 1].text + line[end - 1].size - start)};
}

// writeJoinedLine field by field, for any two lines.
void writeJoinedFields(const JoinSettings& settings, const LineFields& line1,
                       const LineFields& line2, platform::OutputStream* out);

// writeJoinedLine in runs: false, with nothing written, for lines that do not go in
// runs or a line that does not fit into the output buffer. `line2` is a LineFields or
// a line kept split (a GroupReplay::KeptLine).
template <class Line2>
[[gnu::always_inline]] inline bool writeJoinedRuns(const JoinSettings& settings,
                                                   const LineFields& line1,
                                                   const Line2& line2,
                                                   platform::OutputStream* out) {
  const bool fillsEmpty = settings.emptyFiller[0] != '\0';
  if (!line1.evenlySpaced() || !line2.evenlySpaced() ||
      (fillsEmpty && (line1.hasEmptyField() || line2.hasEmptyField()))) {
    return false;
  }
  // The key, then for each line the run of its fields before its key and the run
  // after it; a run whose text is null is not there.
  const std::uint32_t join1 = static_cast<std::uint32_t>(settings.joinField[0]);
  const std::uint32_t join2 = static_cast<std::uint32_t>(settings.joinField[1]);
  const FieldSpan key = line1[join1];
  const FieldSpan after1 = fieldRun(line1, join1 + 1, line1.count());
  const FieldSpan after2 = fieldRun(line2, join2 + 1, line2.count());
  // Most often both keys come first: no run before either. Saying so here, though
  // fieldRun() would find the same, keeps its work off the common path (some 3% of the
  // CPU time of a many-to-many join).
  const FieldSpan before1 =
      join1 != 0 ? fieldRun(line1, 0, join1) : FieldSpan{nullptr, 0};
  const FieldSpan before2 =
      join2 != 0 ? fieldRun(line2, 0, join2) : FieldSpan{nullptr, 0};
  const auto room = [](const FieldSpan& run) {
    return run.text != nullptr ? run.size + 1 : 0;
  };
  char* cursor = out->reserveLine(key.size + 1 + room(before1) + room(after1) +
                                  room(before2) + room(after2));
  if (cursor == nullptr) return false;
  const char separator = settings.separator();
  const auto put = [&cursor, separator](const FieldSpan& run) {
    if (run.text == nullptr) return;
    *cursor++ = separator;
    copyBytes(cursor, run.text, run.size);
    cursor += run.size;
  };
  copyBytes(cursor, key.text, key.size);
  cursor += key.size;
  put(before1);
  put(after1);
  put(before2);
  put(after2);
  *cursor++ = '\n';
  out->commitLine(cursor);
  return true;
}

}  // namespace output_line_internal

// Writes the default joined line: the key as file 1's line has it (even when empty),
// then the other fields of the file-1 line, then those of the file-2 line, each after
// the separator, empty ones as the filler, and a line feed. Both lines are split whole.
// Where both lines are evenly spaced and have no empty field that the filler would
// replace, each line's fields before and after its key go out as one run of bytes,
// copied into the output buffer with the key in one go; other lines go out field by
// field.
inline void writeJoinedLine(const JoinSettings& settings, const LineFields& line1,
                            const LineFields& line2, platform::OutputStream* out) {
  if (!output_line_internal::writeJoinedRuns(settings, line1, line2, out)) {
    output_line_internal::writeJoinedFields(settings, line1, line2, out);
  }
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
