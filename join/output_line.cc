// The output-list line: its pieces are gathered once, in the list's order, then written
// through the one line writer.
#include "join/output_line.h"

#include <cstdlib>

OutputListWriter::OutputListWriter(const JoinSettings& settings)
    : settings_(settings), count_(settings.outputListCount) {
  const FieldSpan filler = output_line_internal::fillerOf(settings);
  filler_ = {filler, filler.text + filler.size};
  if (count_ == 0) return;
  const auto count = static_cast<std::size_t>(count_);
  pieces_ = static_cast<Piece*>(std::malloc(count * sizeof(Piece)));
  entries_ = pieces_ != nullptr ? static_cast<Entry*>(std::malloc(count * sizeof(Entry)))
                                : nullptr;
  if (entries_ == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    const OutputListEntry& entry = settings.outputList[i];
    const int file = entry.fileNumber == 1 ? 0 : 1;
    entries_[i] = {entry.fieldIndex >= 0 ? static_cast<std::uint32_t>(file) : 2,
                   static_cast<std::uint32_t>(entry.fieldIndex),
                   entry.fieldIndex == settings.joinField[file]};
  }
}

OutputListWriter::~OutputListWriter() {
  std::free(pieces_);
  std::free(entries_);
}

// The pieces gathered for one line, and the bytes they take.
class ListPieces {
 public:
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
  // File 1's line written again (with the next line of its group) has its pieces in
  // place already.
  const std::uint64_t line1Number = line1 != nullptr ? line1->lineNumber() : 0;
  const bool found1 = line1Number != 0 && line1Number == lastLine1_;
  lastLine1_ = line1Number;
  const ListLine* const lines[3] = {line1, line2, nullptr};
  std::size_t size = static_cast<std::size_t>(count_);  // the separators, and one more
  for (int i = 0; i < count_; ++i) {
    const Entry entry = entries_[i];
    Piece& piece = pieces_[i];
    if (entry.line != 0 || !found1) {
      const ListLine* line = lines[entry.line];
      if (line == nullptr ||
          !(entry.key ? line->key(entry.field, &piece.span, &piece.loadEnd)
                      : line->field(entry.field, &piece.span, &piece.loadEnd)) ||
          piece.span.size == 0) {
        piece = filler_;
      }
    }
    size += piece.span.size;
  }
  output_line_internal::writeLine(ListPieces(pieces_, count_, size),
                                  settings_.separator(), out);
}
