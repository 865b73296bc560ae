// How a line is written: the default joined line and the output-list line, both built
// in the output buffer from field lengths the split already knows.
#ifndef JOIN_OUTPUT_LINE_H_
#define JOIN_OUTPUT_LINE_H_

#include "fields/line_fields.h"
#include "join/settings.h"
#include "platform/output_stream.h"

using fields_internal::LineFields;

// Writes the default joined line: the key, the other fields of the file-1 line, then
// those of the file-2 line, empty ones as the filler, and a line feed. Both lines are
// split whole.
void writeJoinedLine(const JoinSettings& settings, const LineFields& line1,
                     const LineFields& line2, platform::OutputStream* out);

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
