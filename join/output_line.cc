// Each line is measured first, then copied into the output buffer in one go; a line
// that cannot go into the buffer as it is goes out piece by piece instead.
#include "join/output_line.h"

#include <cstring>

#include "join/copy_bytes.h"

using output_line_internal::fieldRun;

namespace {

// Collects the pieces of one line and writes them out.
class LineBuilder {
 public:
  explicit LineBuilder(platform::OutputStream* out) : out_(out) {}

  // Writes the pieces given to each() and, when `endsLine` is set, a line feed.
  // `each(visit)` calls visit(FieldSpan) for every piece in order; it is run twice,
  // once to measure and once to copy.
  template <class EachPiece>
  void write(const EachPiece& each, bool endsLine = true) {
    std::size_t size = 1;
    each([&size](FieldSpan piece) { size += piece.size; });
    char* cursor = endsLine ? out_->reserveLine(size) : nullptr;
    if (cursor != nullptr) {
      each([&cursor](FieldSpan piece) {
        copyBytes(cursor, piece.text, piece.size);
        cursor += piece.size;
      });
      *cursor++ = '\n';
      out_->commitLine(cursor);
    } else {
      each([this](FieldSpan piece) { out_->write(piece.text, piece.size); });
      if (endsLine) out_->endLine();
    }
  }

 private:
  platform::OutputStream* out_;
};

FieldSpan fillerOf(const JoinSettings& settings) {
  const char* filler = settings.emptyFiller;
  return {filler, filler[0] == '\0' ? 0 : std::strlen(filler)};
}

}  // namespace

void output_line_internal::writeJoinedFields(const JoinSettings& settings,
                                             const LineFields& line1,
                                             const LineFields& line2,
                                             platform::OutputStream* out) {
  const FieldSpan separator{settings.delimiterSet, 1};  // its first byte
  const FieldSpan filler = fillerOf(settings);
  const LineFields* lines[2] = {&line1, &line2};
  LineBuilder(out).write([&](auto&& visit) {
    // The key is written as it is, even when empty.
    visit(line1[static_cast<std::uint32_t>(settings.joinField[0])]);
    for (int file = 0; file < 2; ++file) {
      const LineFields& line = *lines[file];
      const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
      for (std::uint32_t i = 0; i < line.count(); ++i) {
        if (i == join) continue;
        visit(separator);
        visit(line[i].size != 0 ? line[i] : filler);
      }
    }
  });
}

void printOutputList(const JoinSettings& settings, const LineFields* line1,
                     const LineFields* line2, platform::OutputStream* out) {
  const FieldSpan filler = fillerOf(settings);
  LineBuilder(out).write([&](auto&& visit) {
    for (int i = 0; i < settings.outputListCount; ++i) {
      const OutputListEntry& entry = settings.outputList[i];
      const LineFields* line = entry.fileNumber == 1 ? line1 : line2;
      FieldSpan piece = filler;
      if (line != nullptr && entry.fieldIndex >= 0 &&
          static_cast<std::uint32_t>(entry.fieldIndex) < line->count()) {
        const FieldSpan& field = (*line)[static_cast<std::uint32_t>(entry.fieldIndex)];
        if (field.size != 0) piece = field;
      }
      visit(piece);
      if (i + 1 < settings.outputListCount) visit(FieldSpan{settings.delimiterSet, 1});
    }
  });
}

void writeUnpairedLine(const JoinSettings& settings, const LineFields& line,
                       platform::OutputStream* out) {
  // Without its line feed the line is no whole line of the output.
  LineBuilder(out).write(
      [&](auto&& visit) {
        if (line.evenlySpaced()) {
          if (line.count() > 0) visit(fieldRun(line, 0, line.count()));
          return;
        }
        for (std::uint32_t i = 0; i < line.count(); ++i) {
          if (i > 0) visit(FieldSpan{settings.delimiterSet, 1});
          visit(line[i]);
        }
      },
      line.hadNewline());
}
