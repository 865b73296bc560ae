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

namespace {

// The room a line built with putField() needs past its last byte.
constexpr std::size_t kFieldSlack = 16;

// Copies `field` to `to` and returns the end of the copy. A field of up to kFieldSlack
// bytes goes as kFieldSlack bytes where they may be read (up to `loadEnd`), without a
// branch on its size: `to` must have that much room past the field.
char* putField(char* to, const FieldSpan& field, const char* loadEnd) {
  if (field.size <= kFieldSlack && loadEnd - field.text >= std::ptrdiff_t{kFieldSlack}) {
    std::memcpy(to, field.text, kFieldSlack);
  } else {
    copyBytes(to, field.text, field.size);
  }
  return to + field.size;
}

// writeJoinedFields without a filler, in one pass; false, with nothing written, when the
// line may not fit into the output buffer. The line is no longer than the two lines'
// bytes from their first field to their last and one separator more for each field,
// so that much room is taken at once, and kFieldSlack bytes more for putField().
bool writeJoinedFieldsAtOnce(const JoinSettings& settings, const LineFields& line1,
                             const LineFields& line2, platform::OutputStream* out) {
  const LineFields* lines[2] = {&line1, &line2};
  std::size_t most = 1 + kFieldSlack;
  for (const LineFields* line : lines) {
    const FieldSpan& last = (*line)[line->count() - 1];
    most +=
        static_cast<std::size_t>(last.text + last.size - (*line)[0].text) + line->count();
  }
  char* cursor = out->reserveLine(most);
  if (cursor == nullptr) return false;
  const char separator = settings.separator();
  cursor = putField(cursor, line1[static_cast<std::uint32_t>(settings.joinField[0])],
                    line1.loadEnd());
  for (int file = 0; file < 2; ++file) {
    const LineFields& line = *lines[file];
    const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
    const char* loadEnd = line.loadEnd();
    for (std::uint32_t i = 0; i < line.count(); ++i) {
      if (i == join) continue;
      *cursor++ = separator;
      cursor = putField(cursor, line[i], loadEnd);
    }
  }
  *cursor++ = '\n';
  out->commitLine(cursor);
  return true;
}

}  // namespace

void output_line_internal::writeJoinedFields(const JoinSettings& settings,
                                             const LineFields& line1,
                                             const LineFields& line2,
                                             platform::OutputStream* out) {
  if (settings.emptyFiller[0] == '\0' &&
      writeJoinedFieldsAtOnce(settings, line1, line2, out))
    return;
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

namespace {

// What output-list entry `entry` writes: the field it names, or the filler where the
// line is not there, has no such field or has it empty.
FieldSpan pieceOf(const OutputListEntry& entry, const LineFields* line1,
                  const LineFields* line2, const FieldSpan& filler) {
  const LineFields* line = entry.fileNumber == 1 ? line1 : line2;
  if (line != nullptr && entry.fieldIndex >= 0 &&
      static_cast<std::uint32_t>(entry.fieldIndex) < line->count()) {
    const FieldSpan& field = (*line)[static_cast<std::uint32_t>(entry.fieldIndex)];
    if (field.size != 0) return field;
  }
  return filler;
}

// Lists of up to this many entries have their pieces gathered once.
constexpr int kGatheredEntries = 16;

}  // namespace

void printOutputList(const JoinSettings& settings, const LineFields* line1,
                     const LineFields* line2, platform::OutputStream* out) {
  const FieldSpan filler = fillerOf(settings);
  const FieldSpan separator{settings.delimiterSet, 1};
  const int count = settings.outputListCount;
  if (count <= kGatheredEntries) {
    FieldSpan pieces[kGatheredEntries];
    for (int i = 0; i < count; ++i) {
      pieces[i] = pieceOf(settings.outputList[i], line1, line2, filler);
    }
    LineBuilder(out).write([&](auto&& visit) {
      for (int i = 0; i < count; ++i) {
        if (i > 0) visit(separator);
        visit(pieces[i]);
      }
    });
    return;
  }
  LineBuilder(out).write([&](auto&& visit) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) visit(separator);
      visit(pieceOf(settings.outputList[i], line1, line2, filler));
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
