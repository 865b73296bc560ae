// The output-list line: its pieces are gathered once, in the list's order, then written
// through the one line writer.
#include "join/output_line.h"

#include <cstdlib>

OutputListWriter::OutputListWriter(const JoinSettings& settings)
    : settings_(settings), count_(settings.outputListCount) {
  if (count_ > 0) {
    pieces_ = static_cast<Piece*>(
        std::malloc(static_cast<std::size_t>(count_) * sizeof(Piece)));
  }
  // An entry that names its line's join field takes the key where the look at a plain
  // line found it.
  for (int i = 0; i < count_ && i < 64; ++i) {
    const OutputListEntry& entry = settings.outputList[i];
    if (entry.fieldIndex >= 0 &&
        entry.fieldIndex == settings.joinField[entry.fileNumber == 1 ? 0 : 1]) {
      keyEntries_ |= std::uint64_t{1} << i;
    }
  }
}

OutputListWriter::~OutputListWriter() { std::free(pieces_); }

// The pieces gathered for one line, and the bytes they take.
class ListPieces {
 public:
  // Borrows the writer's array, which the next write() fills anew, so it serves for one line only.
  ListPieces(const OutputListWriter::Piece* pieces, int count, std::size_t size)
      : pieces_(pieces), count_(count), size_(size) {}

  std::size_t most() const { return size_; }

  template <class Sink>
  void each(Sink& sink) const {
    for (int i = 0; i < count_; ++i) {
      if (i > 0) sink.separator();
      sink.piece(pieces_[i].span, pieces_[i].loadEnd);
    }
  }

 private:
  const OutputListWriter::Piece* pieces_;
  int count_;
  std::size_t size_;
};

bool ListLine::key(std::uint32_t index, FieldSpan* field, const char** loadEnd) const {
  if (plain_ == nullptr) return ListLine::field(index, field, loadEnd);
  if (plain_->keyOffset == LineFields::kNoKey) return false;
  *field = {plain_->text + plain_->keyOffset, plain_->keySize};
  *loadEnd = plain_->loadEnd;
  return true;
}

bool ListLine::field(std::uint32_t index, FieldSpan* field, const char** loadEnd) const {
  if (plain_ != nullptr) {
    *loadEnd = plain_->loadEnd;
    return fields_->plainField(*plain_, index, field);
  }
  if (index >= fields_->count()) return false;
  *field = (*fields_)[index];
  *loadEnd = fields_->loadEnd();
  return true;
}

void OutputListWriter::write(const ListLine* line1, const ListLine* line2,
                             platform::OutputStream* out) {
  const FieldSpan filler = output_line_internal::fillerOf(settings_);
  const char* const fillerEnd = filler.text + filler.size;
  // File 1's line written again (with the next line of its group) has its pieces in
  // place already.
  const std::uint64_t line1Number = line1 != nullptr ? line1->lineNumber() : 0;
  const bool found1 = line1Number != 0 && line1Number == lastLine1_;
  lastLine1_ = line1Number;
  const std::uint64_t keys = keyEntries_;
  std::size_t size = static_cast<std::size_t>(count_);  // the separators, and one more
  for (int i = 0; i < count_; ++i) {
    const OutputListEntry& entry = settings_.outputList[i];
    Piece& piece = pieces_[i];
    if (entry.fileNumber != 1 || !found1) {
      const ListLine* line = entry.fileNumber == 1 ? line1 : line2;
      FieldSpan field;
      const char* loadEnd;
      const auto index = static_cast<std::uint32_t>(entry.fieldIndex);
      if (line != nullptr && entry.fieldIndex >= 0 &&
          (i < 64 && (keys >> i & 1) != 0 ? line->key(index, &field, &loadEnd)
                                          : line->field(index, &field, &loadEnd)) &&
          field.size != 0) {
        piece = {field, loadEnd};
      } else {
        piece = {filler, fillerEnd};
      }
    }
    size += piece.span.size;
  }
  output_line_internal::writeLine(ListPieces(pieces_, count_, size),
                                  settings_.separator(), out);
}
