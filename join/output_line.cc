// Each line is measured first, then copied into the output buffer in one go; a line
// that cannot go into the buffer as it is goes out piece by piece instead.
#include "join/output_line.h"

#include <cstring>

#include "join/copy_bytes.h"

namespace {

using fields_internal::FieldSpan;

// A piece of a line: a text and its length.
struct Piece {
  const char* text;
  std::size_t size;
};

// Collects the pieces of one line and writes them out.
class LineBuilder {
 public:
  explicit LineBuilder(platform::OutputStream* out) : out_(out) {}

  // Writes the pieces given to each() and, when `endsLine` is set, a line feed.
  // `each(visit)` calls visit(Piece) for every piece in order; it is run twice, once to
  // measure and once to copy.
  template <class EachPiece>
  void write(const EachPiece& each, bool endsLine = true) {
    std::size_t size = 1;
    each([&size](Piece piece) { size += piece.size; });
    char* cursor = endsLine ? out_->reserveLine(size) : nullptr;
    if (cursor != nullptr) {
      each([&cursor](Piece piece) {
        copyBytes(cursor, piece.text, piece.size);
        cursor += piece.size;
      });
      *cursor++ = '\n';
      out_->commitLine(cursor);
    } else {
      each([this](Piece piece) { out_->write(piece.text, piece.size); });
      if (endsLine) out_->endLine();
    }
  }

 private:
  platform::OutputStream* out_;
};

// Whether a line's fields can be written in runs: evenly spaced, and no empty field
// that the filler would have to replace.
bool copiesInRuns(const LineFields& line, const JoinSettings& settings) {
  return line.evenlySpaced() && (settings.emptyFiller[0] == '\0' || !line.hasEmptyField());
}

Piece fillerOf(const JoinSettings& settings) {
  const char* filler = settings.emptyFiller;
  return Piece{filler, filler[0] == '\0' ? 0 : std::strlen(filler)};
}

// The bytes of fields `first` to `last` of an evenly spaced line, separators included.
Piece fieldRun(const LineFields& line, std::uint32_t first, std::uint32_t last) {
  const char* start = line[first].text;
  return Piece{start, static_cast<std::size_t>(line[last].text + line[last].size - start)};
}

}  // namespace

void writeJoinedLine(const JoinSettings& settings, const LineFields& line1,
                     const LineFields& line2, platform::OutputStream* out) {
  const Piece separator{settings.delimiterSet, 1};  // its first byte
  const std::uint32_t key = static_cast<std::uint32_t>(settings.joinField[0]);
  const LineFields* lines[2] = {&line1, &line2};
  if (copiesInRuns(line1, settings) && copiesInRuns(line2, settings)) {
    // The fields before and after each line's key go out as two runs at most, each
    // after a separator.
    const Piece keyPiece{line1[key].text, line1[key].size};
    Piece runs[4];
    int count = 0;
    std::size_t size = keyPiece.size + 1;
    for (int file = 0; file < 2; ++file) {
      const LineFields& line = *lines[file];
      const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
      if (join > 0) runs[count++] = fieldRun(line, 0, join - 1);
      if (join + 1 < line.count()) runs[count++] = fieldRun(line, join + 1, line.count() - 1);
    }
    for (int i = 0; i < count; ++i) size += 1 + runs[i].size;
    if (char* cursor = out->reserveLine(size)) {
      copyBytes(cursor, keyPiece.text, keyPiece.size);
      cursor += keyPiece.size;
      for (int i = 0; i < count; ++i) {
        *cursor++ = separator.text[0];
        copyBytes(cursor, runs[i].text, runs[i].size);
        cursor += runs[i].size;
      }
      *cursor++ = '\n';
      out->commitLine(cursor);
      return;
    }
    LineBuilder(out).write([&](auto&& visit) {
      visit(keyPiece);
      for (int i = 0; i < count; ++i) {
        visit(separator);
        visit(runs[i]);
      }
    });
    return;
  }
  const Piece filler = fillerOf(settings);
  LineBuilder(out).write([&](auto&& visit) {
    // The key is written as it is, even when empty.
    visit(Piece{line1[key].text, line1[key].size});
    for (int file = 0; file < 2; ++file) {
      const LineFields& line = *lines[file];
      const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
      for (std::uint32_t i = 0; i < line.count(); ++i) {
        if (i == join) continue;
        visit(separator);
        const FieldSpan& field = line[i];
        visit(field.size != 0 ? Piece{field.text, field.size} : filler);
      }
    }
  });
}

void printOutputList(const JoinSettings& settings, const LineFields* line1,
                     const LineFields* line2, platform::OutputStream* out) {
  const Piece filler = fillerOf(settings);
  LineBuilder(out).write([&](auto&& visit) {
    for (int i = 0; i < settings.outputListCount; ++i) {
      const OutputListEntry& entry = settings.outputList[i];
      const LineFields* line = entry.fileNumber == 1 ? line1 : line2;
      Piece piece = filler;
      if (line != nullptr && entry.fieldIndex >= 0 &&
          static_cast<std::uint32_t>(entry.fieldIndex) < line->count()) {
        const FieldSpan& field = (*line)[static_cast<std::uint32_t>(entry.fieldIndex)];
        if (field.size != 0) piece = Piece{field.text, field.size};
      }
      visit(piece);
      if (i + 1 < settings.outputListCount) visit(Piece{settings.delimiterSet, 1});
    }
  });
}

void writeUnpairedLine(const JoinSettings& settings, const LineFields& line,
                       platform::OutputStream* out) {
  // Without its line feed the line is no whole line of the output.
  LineBuilder(out).write(
      [&](auto&& visit) {
        if (line.evenlySpaced()) {
          if (line.count() > 0) visit(fieldRun(line, 0, line.count() - 1));
          return;
        }
        for (std::uint32_t i = 0; i < line.count(); ++i) {
          if (i > 0) visit(Piece{settings.delimiterSet, 1});
          visit(Piece{line[i].text, line[i].size});
        }
      },
      line.hadNewline());
}
