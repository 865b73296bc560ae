// Each line is measured first, then copied into the output buffer in one go; a line
// that cannot go into the buffer as it is goes out piece by piece instead.
#include "join/output_line.h"

#include <cstring>

#include "fields/record_block.h"

namespace {

using fields_internal::fieldLength;

// A piece of a line: a text and its length.
struct Piece {
  const char* text;
  std::size_t size;
};

// Collects the pieces of one line and writes them out.
class LineBuilder {
 public:
  explicit LineBuilder(platform::OutputStream* out) : out_(out) {}

  // Writes the pieces given to each() and a line feed. `each(visit)` calls visit(Piece)
  // for every piece in order; it is run twice, once to measure and once to copy.
  template <class EachPiece>
  void write(const EachPiece& each) {
    std::size_t size = 1;
    each([&size](Piece piece) { size += piece.size; });
    char* cursor = out_->reserveLine(size);
    if (cursor != nullptr) {
      each([&cursor](Piece piece) {
        std::memcpy(cursor, piece.text, piece.size);
        cursor += piece.size;
      });
      *cursor++ = '\n';
      out_->commitLine(cursor);
    } else {
      each([this](Piece piece) { out_->write(piece.text, piece.size); });
      out_->endLine();
    }
  }

 private:
  platform::OutputStream* out_;
};

}  // namespace

void writeJoinedLine(const JoinSettings& settings, const FieldRecord& record1,
                     const FieldRecord& record2, platform::OutputStream* out) {
  const char* separator = settings.delimiterSet;  // its first byte
  const Piece filler{settings.emptyFiller, std::strlen(settings.emptyFiller)};
  const std::uint32_t key = static_cast<std::uint32_t>(settings.joinField[0]);
  LineBuilder(out).write([&](auto&& visit) {
    // The key is written as it is, even when empty.
    visit(Piece{record1.fields[key], fieldLength(&record1, key)});
    const FieldRecord* records[2] = {&record1, &record2};
    for (int file = 0; file < 2; ++file) {
      const FieldRecord& record = *records[file];
      const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
      for (std::uint32_t i = 0; i < record.count; ++i) {
        if (i == join) continue;
        visit(Piece{separator, 1});
        std::size_t size = fieldLength(&record, i);
        visit(size != 0 ? Piece{record.fields[i], size} : filler);
      }
    }
  });
}

void printOutputList(const JoinSettings& settings, const FieldRecord* record1,
                     const FieldRecord* record2, platform::OutputStream* out) {
  const Piece filler{settings.emptyFiller, std::strlen(settings.emptyFiller)};
  LineBuilder(out).write([&](auto&& visit) {
    for (int i = 0; i < settings.outputListCount; ++i) {
      const OutputListEntry& entry = settings.outputList[i];
      const FieldRecord* record = entry.fileNumber == 1 ? record1 : record2;
      Piece piece = filler;
      if (record != nullptr && entry.fieldIndex >= 0 &&
          static_cast<std::uint32_t>(entry.fieldIndex) < record->count) {
        std::uint32_t index = static_cast<std::uint32_t>(entry.fieldIndex);
        std::size_t size = fieldLength(record, index);
        if (size != 0) piece = Piece{record->fields[index], size};
      }
      visit(piece);
      if (i + 1 < settings.outputListCount) visit(Piece{settings.delimiterSet, 1});
    }
  });
}

void writeUnpairedLine(const JoinSettings& settings, const FieldRecord& record,
                       platform::OutputStream* out) {
  if (!record.hadNewline) {
    // Without its line feed the line is no whole line of the output.
    writeFields(out, &record, settings.separator());
    return;
  }
  LineBuilder(out).write([&](auto&& visit) {
    for (std::uint32_t i = 0; i < record.count; ++i) {
      if (i > 0) visit(Piece{settings.delimiterSet, 1});
      visit(Piece{record.fields[i], fieldLength(&record, i)});
    }
  });
}
