// How a line is written: the default joined line, the output-list line and the
// unpaired line. Each is a list of pieces (a field, the fields of a line that lie one
// separator apart taken as one run, or the filler), written by writeLine(): the line's
// size is measured, room for it is taken in the output buffer and the pieces are copied
// there in one go; a line that cannot go into the buffer as it is (a very long line,
// text mode) goes out piece by piece instead. Every line ends in a line feed.
#ifndef JOIN_OUTPUT_LINE_H_
#define JOIN_OUTPUT_LINE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fields/line_fields.h"
#include "join/copy_bytes.h"
#include "join/settings.h"
#include "platform/output_stream.h"

namespace output_line_internal {

// The room a line needs past its last byte: a piece of up to this many bytes is copied
// as 16 or as 32 bytes, without a branch on its exact size (a field is most often
// shorter than 16 bytes, a plain line shorter than 32).
constexpr std::size_t kPieceSlack = 32;

// The bytes of fields `first` to `end` - 1 of a line, the separators between them
// included: the fields themselves when they lie one separator apart.
template <class Line>
FieldSpan fieldRun(const Line& line, std::uint32_t first, std::uint32_t end) {
  const char* start = line[first].text;
  return {start,
          static_cast<std::size_t>(line[end - 1].text + line[end - 1].size - start)};
}

// A sink that copies a line's pieces into room taken in the output buffer.
struct CopySink {
  char* cursor;
  char separatorByte;

  [[gnu::always_inline]] void separator() { *cursor++ = separatorByte; }
  // Bytes up to `loadEnd` may be read: a short piece goes as 16 or 32 bytes.
  [[gnu::always_inline]] void piece(const FieldSpan& piece, const char* loadEnd) {
    const std::ptrdiff_t readable = loadEnd - piece.text;
    if (piece.size <= 16 && readable >= 16) {
      std::memcpy(cursor, piece.text, 16);
    } else if (piece.size <= 32 && readable >= 32) {
      std::memcpy(cursor, piece.text, 32);
    } else {
      copyBytes(cursor, piece.text, piece.size);
    }
    cursor += piece.size;
  }
  // The fields of `bytes`, a part of `line`'s text, each after a separator (see
  // LineFields::writeSpaced).
  [[gnu::always_inline]] void spaced(const LineFields& line, const FieldSpan& bytes,
                                     bool lead) {
    cursor = line.writeSpaced(bytes, lead, cursor);
  }
};

// A sink that writes a line's pieces to the stream one by one.
struct StreamSink {
  platform::OutputStream* out;
  char separatorByte;

  void separator() { out->write(&separatorByte, 1); }
  void piece(const FieldSpan& piece, const char* /*loadEnd*/) {
    out->write(piece.text, piece.size);
  }
  // CopySink::spaced() through a buffer of its own, a part of `bytes` at a time. A
  // part after one that ended within a field goes on with that field.
  void spaced(const LineFields& line, const FieldSpan& bytes, bool lead) {
    constexpr std::size_t kPart = 4096;
    char buffer[kPart + 1 + kPieceSlack];
    for (std::size_t at = 0; at < bytes.size; at += kPart) {
      const std::size_t size = bytes.size - at < kPart ? bytes.size - at : kPart;
      const bool partLead = at == 0 ? lead : line.isDelimiter(bytes.text[at - 1]);
      const char* end = line.writeSpaced({bytes.text + at, size}, partLead, buffer);
      out->write(buffer, static_cast<std::size_t>(end - buffer));
    }
  }
};

// Writes the line that `pieces` makes, and a line feed. A Pieces type has
//   std::size_t most() const: no fewer than the bytes of the line, without its line
//     feed;
//   template <class Sink> void each(Sink& sink) const: calls sink.piece(span, loadEnd)
//     for each piece and sink.separator() between them, in the line's order.
template <class Pieces>
[[gnu::always_inline]] inline void writeLine(const Pieces& pieces, char separator,
                                             platform::OutputStream* out) {
  const std::size_t most = pieces.most();
  char* room = most <= platform::OutputStream::kBufferSize
                   ? out->reserveLine(most + 1 + kPieceSlack)
                   : nullptr;
  if (room != nullptr) {
    CopySink sink{room, separator};
    pieces.each(sink);
    *sink.cursor++ = '\n';
    out->commitLine(sink.cursor);
    return;
  }
  StreamSink sink{out, separator};
  pieces.each(sink);
  out->endLine();
}

// The filler as a piece, and where it may be read to.
inline FieldSpan fillerOf(const JoinSettings& settings) {
  const char* filler = settings.emptyFiller;
  return {filler, filler[0] == '\0' ? 0 : std::strlen(filler)};
}

// The bytes from a line's first field to the end of its last, and one separator for
// each field: no fewer than its fields written with a separator before each.
template <class Line>
std::size_t spanOf(const Line& line) {
  if (line.count() == 0) return 0;
  return static_cast<std::size_t>(fieldRun(line, 0, line.count()).size) + line.count();
}

// fieldsBeside() for a line whose fields go one by one.
template <class Line, class Sink>
[[gnu::always_inline]] inline void eachFieldBeside(const Line& line, std::uint32_t join,
                                                   const FieldSpan& filler, Sink& sink) {
  const char* loadEnd = line.loadEnd();
  const std::uint32_t count = line.count();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i == join) continue;
    sink.separator();
    if (line[i].size == 0 && filler.size != 0) {
      sink.piece(filler, filler.text + filler.size);
    } else {
      sink.piece(line[i], loadEnd);
    }
  }
}

// The fields of a line split whole but field `join`, each after a separator, empty ones
// as `filler` (none when empty): as one run on either side of that field where they lie
// one separator apart and no empty one among them is to be filled.
template <class Line, class Sink>
[[gnu::always_inline]] inline void fieldsBeside(const Line& line, std::uint32_t join,
                                                const FieldSpan& filler, Sink& sink) {
  const std::uint32_t count = line.count();
  if (line.evenlySpaced() && (filler.size == 0 || !line.hasEmptyField())) {
    if (join != 0) {
      sink.separator();
      sink.piece(fieldRun(line, 0, join), line.loadEnd());
    }
    if (join + 1 < count) {
      sink.separator();
      sink.piece(fieldRun(line, join + 1, count), line.loadEnd());
    }
    return;
  }
  eachFieldBeside(line, join, filler, sink);
}

// The pieces of the default joined line: the key as file 1's line has it, then the
// other fields of each line, each after a separator, empty ones as the filler. The
// fields of a line on either side of its key go as one run each where they lie one
// separator apart and no empty one among them is to be filled.
template <class Line1, class Line2>
class JoinedPieces {
 public:
  JoinedPieces(const JoinSettings& settings, const Line1& line1, const Line2& line2)
      : line1_(line1),
        line2_(line2),
        join1_(static_cast<std::uint32_t>(settings.joinField[0])),
        join2_(static_cast<std::uint32_t>(settings.joinField[1])),
        filler_(fillerOf(settings)) {}

  [[gnu::always_inline]] std::size_t most() const {
    std::size_t most = line1_[join1_].size + spanOf(line1_) + spanOf(line2_);
    if (filler_.size != 0) most += (line1_.count() + line2_.count()) * filler_.size;
    return most;
  }

  template <class Sink>
  [[gnu::always_inline]] void each(Sink& sink) const {
    sink.piece(line1_[join1_], line1_.loadEnd());
    fieldsBeside(line1_, join1_, filler_, sink);
    fieldsBeside(line2_, join2_, filler_, sink);
  }

 private:
  const Line1& line1_;
  const Line2& line2_;
  std::uint32_t join1_;
  std::uint32_t join2_;
  FieldSpan filler_;
};

// The pieces of an unpaired line: its fields with one separator between them, as it
// was split.
class UnpairedPieces {
 public:
  explicit UnpairedPieces(const LineFields& line) : line_(line) {}

  std::size_t most() const { return spanOf(line_); }

  template <class Sink>
  void each(Sink& sink) const {
    const std::uint32_t count = line_.count();
    if (count == 0) return;
    if (line_.evenlySpaced()) {
      sink.piece(fieldRun(line_, 0, count), line_.loadEnd());
      return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i > 0) sink.separator();
      sink.piece(line_[i], line_.loadEnd());
    }
  }

 private:
  const LineFields& line_;
};

}  // namespace output_line_internal

// Writes the default joined line: the key as file 1's line has it (even when empty),
// then the other fields of the file-1 line, then those of the file-2 line, each after
// the separator, empty ones as the filler, and a line feed. Both lines are split whole.
// A line is a LineFields or anything with its count(), operator[], loadEnd(),
// evenlySpaced() and hasEmptyField() (a line kept split, GroupReplay::KeptLine; a plain
// line, in join/plain_join.cc).
template <class Line1, class Line2>
[[gnu::always_inline]] inline void writeJoinedLine(const JoinSettings& settings,
                                                   const Line1& line1, const Line2& line2,
                                                   platform::OutputStream* out) {
  output_line_internal::writeLine(
      output_line_internal::JoinedPieces<Line1, Line2>(settings, line1, line2),
      settings.separator(), out);
}

// Writes an unpaired line as it was split: its fields with the separator between them,
// and a line feed, also when the input line had none, so that it stays a line of its
// own. The line is split whole.
inline void writeUnpairedLine(const JoinSettings& settings, const LineFields& line,
                              platform::OutputStream* out) {
  output_line_internal::writeLine(output_line_internal::UnpairedPieces(line),
                                  settings.separator(), out);
}

// A line as an output list takes its fields: split by a LineFields (as far as the list
// needs), or plain, its fields its bytes cut at each separator. A file-1 line may tell
// its line number (file 1 is never read again, so no other line has it): the list's
// writer then keeps the fields it found in it and takes them again while the line is
// written with the same number, its bytes and its split unchanged in between. 0 finds
// them again each time.
class ListLine {
 public:
  explicit ListLine(const LineFields& split, std::uint64_t lineNumber = 0)
      : fields_(&split), lineNumber_(lineNumber) {}
  // A plain line that `fields` took.
  ListLine(const LineFields& fields, const LineFields::PlainLine& plain,
           std::uint64_t lineNumber = 0)
      : fields_(&fields), plain_(&plain), lineNumber_(lineNumber) {}

  // Sets `*field` to field `index` and `*loadEnd` to the end of the bytes that may be
  // read around it, when the line has that field; else returns false.
  bool field(std::uint32_t index, FieldSpan* field, const char** loadEnd) const;
  // field() of field `index`, the line's join field: a plain line's look found it.
  bool key(std::uint32_t index, FieldSpan* field, const char** loadEnd) const;
  std::uint64_t lineNumber() const { return lineNumber_; }

 private:
  const LineFields* fields_;
  const LineFields::PlainLine* plain_ = nullptr;  // null for a split line
  std::uint64_t lineNumber_;
};

// Writes output-list lines: for each entry of the list the field it names, or the
// filler where the line is not there, has no such field or has it empty, with the
// separator between them, and a line feed. It holds room for one line's pieces.
class OutputListWriter {
 public:
  explicit OutputListWriter(const JoinSettings& settings);
  ~OutputListWriter();
  OutputListWriter(const OutputListWriter&) = delete;
  OutputListWriter& operator=(const OutputListWriter&) = delete;

  // False when the room for the pieces could not be had; nothing can be written then.
  bool ready() const { return pieces_ != nullptr || count_ == 0; }

  // Writes the line of `line1` and `line2`, either of which may be null (an unpaired
  // line of the other file). A split line is split at least as far as the list names.
  void write(const ListLine* line1, const ListLine* line2, platform::OutputStream* out);

  // A piece of a line, and where its bytes may be read to.
  struct Piece {
    FieldSpan span;
    const char* loadEnd;
  };

 private:
  const JoinSettings& settings_;
  int count_;
  Piece* pieces_ = nullptr;
  // Bit i for entry i (of the first 64) where it names its file's join field.
  std::uint64_t keyEntries_ = 0;
  // The line number of the file-1 line whose pieces were found last, 0 for none.
  std::uint64_t lastLine1_ = 0;
};

#endif  // JOIN_OUTPUT_LINE_H_
