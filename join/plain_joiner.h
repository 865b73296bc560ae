// The plain join: the steps of the general loop (join/merge_join.cc), each file's
// current line held plain where it can be. A plain line is only looked at, never split:
// its key is found between its separators, and it is written as it lies (the joined
// line of two plain lines keyed on their first fields is file 1's line, then file 2's
// after its key; keyed further on, the key and then each line's bytes on either side
// of its key; an output list finds its fields where they lie). A line that is not
// plain is split by the file's LineFields as the general loop splits it, and so is a
// plain line that is written beside one that is not (unless both files are keyed on
// their first fields). With runs and the default line, a line that is not plain is
// split only as far as its key and the fields after it are written from its bytes, one
// separator apart (SpacedPieces); a plain line beside it is written as it lies.
//
// The invariant at the top of each pass of the loop is the general loop's: everything
// due for the lines of file 1 before the current one is written, and so is every
// unpaired line of file 2 before file 2's current line; `skipCount` lines of file 2
// from the group's start on were joined already and are passed over silently when they
// come first in the order. A return to a group seeks file 2 back to the group's first
// line and reads the group again, from the stream's buffer where it still lies there;
// the plain lines kept of it (KeptLines) are taken again as they were looked at. Where
// all of the group's lines are kept, the next file-1 line of its key is joined with
// them at once, and file 2 does not go back at all: it stays on the line after the
// group, as a return would leave it once the group is read again.
//
// The order check of each file compares a key with the last one where it lies in the
// stream's buffer; before a read that may move those bytes (a line that is not plain,
// a look that reads more, a return to a group), it is told to hold the last key.
//
// The joiner is a template over whether both files are keyed on their first fields,
// the usual case, whose steps are then those of that case alone. Each kind is compiled
// in a unit of its own (plain_join.cc, plain_join_keyed.cc): in one unit together, the
// compiler no longer inlines the steps that each calls once.
#ifndef JOIN_PLAIN_JOINER_H_
#define JOIN_PLAIN_JOINER_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "fields/line_fields.h"
#include "join/join_check.h"
#include "join/loop_parts.h"
#include "join/merge_join.h"
#include "join/output_line.h"

namespace plain_join_internal {

// Each unit that includes this has its own copy, internal to it, which the compiler may
// fit to its one use as it does with any code of a unit alone.
namespace {

// The pieces of a line made of plain lines: a span of one, and a span of another after
// it (empty when there is none), each with the end of the bytes that may be read
// around it.
class PlainPieces {
 public:
  PlainPieces(FieldSpan first, const char* firstLoadEnd, FieldSpan second,
              const char* secondLoadEnd)
      : first_(first),
        firstLoadEnd_(firstLoadEnd),
        second_(second),
        secondLoadEnd_(secondLoadEnd) {}

  std::size_t most() const { return first_.size + second_.size; }

  template <class Sink>
  [[gnu::always_inline]] void each(Sink& sink) const {
    sink.piece(first_, firstLoadEnd_);
    if (second_.size != 0) sink.piece(second_, secondLoadEnd_);
  }

 private:
  FieldSpan first_;
  const char* firstLoadEnd_;
  FieldSpan second_;
  const char* secondLoadEnd_;
};

// The end of `span`'s bytes.
inline const char* endOf(const FieldSpan& span) { return span.text + span.size; }

// A plain line's fields on either side of its key, each side as one piece of the bytes
// that lie there, after a separator.
template <class Sink>
[[gnu::always_inline]] inline void plainSides(const LineFields::PlainLine& line,
                                              const FieldSpan& key, Sink& sink) {
  if (key.text != line.text) {
    sink.separator();
    sink.piece({line.text, static_cast<std::size_t>(key.text - 1 - line.text)},
               line.loadEnd);
  }
  // The fields after the key, with the separator before them.
  const FieldSpan after{endOf(key),
                        static_cast<std::size_t>(line.text + line.size - endOf(key))};
  if (after.size != 0) sink.piece(after, line.loadEnd);
}

// The pieces of the joined line of two plain lines, either keyed past its first field:
// the key, then each line's fields before its key and after it, each side as one piece
// of the bytes that lie there.
class KeyedPlainPieces {
 public:
  KeyedPlainPieces(const LineFields::PlainLine& line1, const FieldSpan& key1,
                   const LineFields::PlainLine& line2, const FieldSpan& key2)
      : line1_(line1), key1_(key1), line2_(line2), key2_(key2) {}

  std::size_t most() const { return line1_.size + line2_.size; }

  template <class Sink>
  [[gnu::always_inline]] void each(Sink& sink) const {
    sink.piece(key1_, line1_.loadEnd);
    plainSides(line1_, key1_, sink);
    plainSides(line2_, key2_, sink);
  }

 private:
  const LineFields::PlainLine& line1_;
  const FieldSpan& key1_;
  const LineFields::PlainLine& line2_;
  const FieldSpan& key2_;
};

// A plain line as the writer of split lines takes a line, keyed on its first field:
// its key, and the rest after the separator as one field, which lies as the fields
// joined by the separator. None of its fields is empty where the filler is written
// (a plain line may have empty fields only without runs and without filler).
class PlainFields {
 public:
  explicit PlainFields(const LineFields::PlainLine& line)
      : fields_{{line.text, line.keySize},
                {line.text + line.keySize + 1,
                 line.size > line.keySize ? line.size - line.keySize - 1 : 0}},
        count_(line.size > line.keySize ? 2 : 1),
        loadEnd_(line.loadEnd) {}

  std::uint32_t count() const { return count_; }
  const FieldSpan& operator[](std::uint32_t i) const { return fields_[i]; }
  const char* loadEnd() const { return loadEnd_; }
  bool evenlySpaced() const { return true; }
  bool hasEmptyField() const { return false; }

 private:
  FieldSpan fields_[2];
  std::uint32_t count_;
  const char* loadEnd_;
};

// One file being read: its stream and its current line, plain or split.
struct Input {
  platform::InputStream* stream;
  LineFields fields;  // the current line's split, when it is not plain
  LineFields::PlainLine plain{};
  bool isPlain = false;
  bool present = false;  // false before the first line and after the last
  bool keyed = false;    // the current line is present and has its key
  FieldSpan key{};       // the current line's key, when keyed
  // The number of the current line, from 1; after a return to a group, counted again
  // from the group's start.
  std::uint64_t lineNumber = 0;
  // The last line read was split whole to be written: the next line that is not plain
  // is split whole when read, as most likely it is written too, and one split costs
  // less than two.
  bool lastWritten = false;
  // Lines of a file tend to be alike: after kMissesInARow lines in a row that were not
  // plain, the next lines go to the split at once, without a look, 16 of them, then
  // twice as many after each further miss, up to 1024. A plain line starts the count
  // again. A file with a line that is not plain now and then is looked at throughout.
  std::uint32_t misses = 0;
  std::uint32_t linesWithoutLook = 0;
  std::uint32_t linesAfterMiss = kFewestLinesWithoutLook;
  static constexpr std::uint32_t kMissesInARow = 4;
  static constexpr std::uint32_t kFewestLinesWithoutLook = 16;
  static constexpr std::uint32_t kMostLinesWithoutLook = 1024;
  OrderCheck orderCheck;

  // A line that is not plain is split whole to be written: false where an output
  // list names no field of the file, which then writes none of its fields.
  bool splitWhenWritten;
  std::uint32_t joinField;  // from 0

  Input(platform::InputStream* from, const JoinSettings& settings, int file)
      : stream(from),
        fields(settings.delimiterSet, settings.fieldFlags, settings.splitLimit[file]),
        orderCheck(settings.keyOrder),
        splitWhenWritten(settings.outputList == nullptr ||
                         settings.splitLimit[file] != 0),
        joinField(static_cast<std::uint32_t>(settings.joinField[file])) {
    // The default output copies the fields after the key as they lie where they lie
    // one separator apart: they need not be split then.
    if (settings.outputList == nullptr) {
      fields.leaveRuns(joinField + 1, settings.emptyFiller[0] != '\0');
      // With runs, the fields of a line that is not plain are written from its bytes:
      // it is split only as far as its key. Where every line of the file is written
      // (its unpaired lines too), one split whole at once costs less.
      if ((settings.fieldFlags & FIELD_RUNS) != 0 && !settings.printUnpaired[file]) {
        fields.splitOnlyAsWanted();
      }
    }
  }

  // Takes the key of `line`, the current line, a plain one: its join field, which a
  // line has where that is its first (`firstField` tells it is).
  [[gnu::always_inline]] void takePlainKey(const LineFields::PlainLine& line,
                                           bool firstField) {
    if (firstField) {
      keyed = true;
      key = {line.text, line.keySize};
    } else {
      keyed = line.keyOffset != LineFields::kNoKey;
      key = {line.text + (keyed ? line.keyOffset : 0), line.keySize};
    }
  }
};

// The pieces of the default joined line of a split with runs: the key, then each
// line's fields on either side of its key, each after one separator. A plain line's lie
// so already and go as they lie; a line that is not plain, where it is split only as
// far as its key, has them written from its bytes (LineFields::writeSpaced), with no
// further split, and where it is split whole, one by one.
class SpacedPieces {
 public:
  // A line's side of the output: its key, field `join`, and the line, plain or split.
  struct Side {
    const FieldSpan& key;
    std::uint32_t join;
    const LineFields::PlainLine* plain;  // null for a split line
    const LineFields& fields;            // the split line
  };
  SpacedPieces(const Side& line1, const Side& line2) : line1_(line1), line2_(line2) {}

  std::size_t most() const { return line1_.key.size + spanOf(line1_) + spanOf(line2_); }

  template <class Sink>
  [[gnu::always_inline]] void each(Sink& sink) const {
    sink.piece(line1_.key, loadEnd(line1_));
    sides(line1_, sink);
    sides(line2_, sink);
  }

 private:
  static const char* loadEnd(const Side& side) {
    return side.plain != nullptr ? side.plain->loadEnd : side.fields.loadEnd();
  }
  static std::size_t spanOf(const Side& side) {
    if (side.plain != nullptr) return side.plain->size;
    return static_cast<std::size_t>(side.fields.textEnd() - side.fields[0].text) + 2;
  }
  template <class Sink>
  [[gnu::always_inline]] static void sides(const Side& side, Sink& sink) {
    const FieldSpan& key = side.key;
    if (side.plain != nullptr) {
      plainSides(*side.plain, key, sink);
      return;
    }
    const LineFields& line = side.fields;
    if (line.whole()) {
      output_line_internal::fieldsBeside(line, side.join, {nullptr, 0}, sink);
      return;
    }
    // The fields before the key are split already.
    for (std::uint32_t i = 0; i < side.join; ++i) {
      sink.separator();
      sink.piece(line[i], line.loadEnd());
    }
    sink.spaced(line, {endOf(key), static_cast<std::size_t>(line.textEnd() - endOf(key))},
                true);
  }

  Side line1_;
  Side line2_;
};

// The pieces of an unpaired line that is not plain, split only as far as its key, as
// SpacedPieces writes its fields: one separator between each two.
class SpacedUnpaired {
 public:
  explicit SpacedUnpaired(const LineFields& line) : line_(line) {}

  std::size_t most() const {
    if (line_.count() == 0) return 0;
    return static_cast<std::size_t>(line_.textEnd() - line_[0].text);
  }

  template <class Sink>
  void each(Sink& sink) const {
    if (line_.count() == 0) return;
    const char* first = line_[0].text;
    sink.spaced(line_, {first, static_cast<std::size_t>(line_.textEnd() - first)}, false);
  }

 private:
  const LineFields& line_;
};

// The plain lines of a group of file 2, as they were looked at while the group was
// joined, so that a return to the group takes them again without a second look. A
// kept line is taken again only while the stream's buffer holds the bytes it held when
// the line was kept (its count of changes is the same) and the next line to be read
// lies where the kept one does, whole in the bytes read. Lines are kept while they
// come in turn from the group's first line (or from a return to it), plain, up to
// kMost of them.
class KeptLines {
 public:
  // Whether see() or take() has anything to do: lines are kept, or a return takes them.
  bool inUse() const { return inUse_; }

  // Starts anew at `line`, the group's first line, just read, when it is plain (else
  // null), with `linesBefore` lines of the file before it.
  void start(const platform::InputStream& stream, const LineFields::PlainLine* line,
             std::uint64_t linesBefore) {
    count_ = next_ = 0;
    linesBefore_ = linesBefore;
    inUse_ = open_ = line != nullptr;
    bufferChanges_ = stream.bufferChanges();
    if (open_) keep(*line);
  }
  // Starts anew at the line that begins at the stream's next byte, with `linesBefore`
  // lines of the file before it.
  void startAtNext(const platform::InputStream& stream, std::uint64_t linesBefore) {
    count_ = next_ = 0;
    linesBefore_ = linesBefore;
    inUse_ = open_ = stream.deliversInPlace();
    nextText_ = stream.pending().text;
    bufferChanges_ = stream.bufferChanges();
  }
  // Keeps nothing.
  void stop() {
    count_ = next_ = 0;
    inUse_ = open_ = false;
  }
  // A return to the group's start: the kept lines come again. False when none are
  // kept.
  bool rewind() {
    next_ = 0;
    inUse_ = open_ || count_ != 0;
    return count_ != 0;
  }
  // Takes a line of `stream` just read (null when not plain): kept when it comes next,
  // else the keeping ends.
  void see(const platform::InputStream& stream, const LineFields::PlainLine* line) {
    if (!open_) return;
    if (line == nullptr || line->text != nextText_ || count_ == kMost ||
        stream.bufferChanges() != bufferChanges_) {
      open_ = false;
      inUse_ = next_ != count_;
      return;
    }
    keep(*line);
  }
  // The `count` lines that follow the first `linesBefore` lines of the file, where
  // they are the first ones kept and their bytes in `stream`'s buffer are as they were;
  // else null.
  const LineFields::PlainLine* first(const platform::InputStream& stream,
                                     std::uint64_t linesBefore, long long count) const {
    return linesBefore == linesBefore_ && count <= count_ &&
                   stream.bufferChanges() == bufferChanges_
               ? lines_
               : nullptr;
  }
  // The kept line that comes next in `stream`, or null.
  const LineFields::PlainLine* take(const platform::InputStream& stream) {
    if (next_ == count_) return nullptr;
    const LineFields::PlainLine& line = lines_[next_];
    const platform::LineView rest = stream.pending();
    if (rest.text != line.text || rest.size <= line.size ||
        stream.bufferChanges() != bufferChanges_) {
      next_ = count_;
      inUse_ = open_;
      return nullptr;
    }
    ++next_;
    inUse_ = open_ || next_ != count_;
    return &line;
  }

 private:
  static constexpr int kMost = 32;

  void keep(const LineFields::PlainLine& line) {
    lines_[count_++] = line;
    next_ = count_;
    nextText_ = line.text + line.size + 1;
  }

  LineFields::PlainLine lines_[kMost];
  int count_ = 0;
  int next_ = 0;        // the line a return takes next; count_ when a return takes none
  bool open_ = false;   // lines read from where the last one kept ends are kept too
  bool inUse_ = false;  // open_, or next_ before count_
  const char* nextText_ = nullptr;  // where the next line to keep starts
  std::uint64_t linesBefore_ = 0;   // the lines of the file before the first one kept
  std::uint64_t bufferChanges_ = 0;
};

// The join of plain lines; with `kFirstFields` both files are keyed on their first
// fields, the usual case, whose steps are then those of that case alone.
template <bool kFirstFields>
class PlainJoiner {
 public:
  PlainJoiner(const JoinSettings& settings, platform::InputStream* file1,
              platform::InputStream* file2, platform::OutputStream* out)
      : settings_(settings),
        input_{{file1, settings, 0}, {file2, settings, 1}},
        out_(out),
        emptyAllowed_(
            (settings.fieldFlags & FIELD_RUNS) == 0 &&
            (settings.outputList != nullptr || settings.emptyFiller[0] == '\0')),
        spaced_((settings.fieldFlags & FIELD_RUNS) != 0 &&
                settings.outputList == nullptr),
        outputList_(settings) {}

  JoinResult run();

 private:
  // The steps of the loop, as in the general loop. Each returns false when the run
  // must end, with the outcome set.
  bool start();
  bool takeLineOfFile1();
  bool takeLineOfFile2();
  bool joinEqualKeys();
  bool returnToGroup();

  // Moves file `file` (0 or 1) on to its next line, absent at the end, and shows it to
  // the file's order check.
  [[gnu::always_inline]] inline bool advance(int file);
  // Takes the next line of `input` where it is plain, unless the lines before it were
  // not. Returns true if so.
  [[gnu::always_inline]] inline bool readPlain(Input& input);
  // Splits the current line of `file` whole for a writer of split lines.
  bool splitForWriting(int file);
  // Readies the current line of `file`, one that is not plain, for SpacedPieces: takes
  // its rest as one field where it is a run. Where it is, the next line of the file is
  // split whole as it is read, which costs less than a second look at its bytes later.
  // True when the line is split whole.
  bool wholeForSpaced(int file) {
    Input& input = input_[file];
    if (input.fields.takeRestAsRun()) input.lastWritten = true;
    return input.fields.whole();
  }
  // The position of file 2 after its current line, and the number of lines up to it.
  bool takePosition(std::int64_t* position, std::uint64_t* line) {
    if (!input_[1].stream->tell(position)) return fail(JoinOutcome::CANT_SEEK, errno, 2);
    *line = input_[1].lineNumber;
    return true;
  }

  // The join field of `input`'s file.
  static std::uint32_t joinField(const Input& input) {
    return kFirstFields ? 0 : input.joinField;
  }
  // The current line of `file` as the output list takes it, telling `lineNumber` (see
  // ListLine).
  ListLine listLine(int file, std::uint64_t lineNumber) const {
    const Input& input = input_[file];
    return input.isPlain ? ListLine(input.fields, input.plain, lineNumber)
                         : ListLine(input.fields, lineNumber);
  }
  int compare(const FieldSpan& a, const FieldSpan& b) const {
    return compareKeys(a.text, a.size, b.text, b.size, settings_.keyOrder);
  }
  int order() const;
  bool writeUnpaired(int file);
  [[gnu::always_inline]] inline bool writeJoined();
  // writeJoined() of the current file-1 line, a plain one, with `line2`, a plain line
  // of file 2 keyed at `key2`, without an output list.
  [[gnu::always_inline]] inline bool writeJoinedPlain(const LineFields::PlainLine& line2,
                                                      const FieldSpan& key2);
  // Joins the current file-1 line with the kept lines of the group file 2 has just
  // passed, its skipCount lines, where all of them are kept; `*joined` tells whether it
  // did. False where a write failed.
  bool joinKeptGroup(bool* joined);
  // writeJoined() for an output list, or where a line is not plain.
  [[gnu::noinline]] bool writeJoinedOtherwise();

  bool fail(JoinOutcome outcome, int error, int file = 0) {
    result_ = {outcome, error, file, {0, 0}};
    return false;
  }
  bool written() {
    return !out_->failed() || fail(JoinOutcome::WRITE_FAILED, out_->error());
  }

  const JoinSettings& settings_;
  Input input_[2];
  platform::OutputStream* out_;
  // A plain line may have empty fields: there are no runs, and no filler for them in
  // the default line (an output list fills each field it writes).
  bool emptyAllowed_;
  // The default line with runs: a line that is not plain is split only as far as its
  // key, and its fields are written from its bytes (SpacedPieces).
  bool spaced_;
  OutputListWriter outputList_;
  JoinResult result_{JoinOutcome::COMPLETE, 0, 0, {0, 0}};
  GroupStart group_;
  KeptLines kept_;
  // Groups joined in a row without a return to one. After kGroupsWithoutReturn of
  // them, a group's lines are kept only from its first return on.
  int groupsSinceReturn_ = 0;
  static constexpr int kGroupsWithoutReturn = 64;
};

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::readPlain(Input& input) {
  if (input.linesWithoutLook != 0) {
    --input.linesWithoutLook;
    return false;
  }
  LineFields::Look look =
      input.fields.readPlain(input.stream, emptyAllowed_, joinField(input), &input.plain);
  if (look == LineFields::Look::NOT_WHOLE) {
    // The read moves the bytes of the line before, which the order check still needs
    // (a hold that fails for want of memory fails again in advance()).
    if (input.orderCheck.holdKey() &&
        input.fields.readPlainAfterMore(input.stream, emptyAllowed_, joinField(input),
                                        &input.plain)) {
      look = LineFields::Look::TAKEN;
    }
  }
  if (look == LineFields::Look::TAKEN) {
    input.misses = 0;
    input.linesAfterMiss = Input::kFewestLinesWithoutLook;
    return true;
  }
  if (++input.misses >= Input::kMissesInARow) {
    input.linesWithoutLook = input.linesAfterMiss;
    if (input.linesAfterMiss < Input::kMostLinesWithoutLook) input.linesAfterMiss *= 2;
  }
  return false;
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::advance(int file) {
  Input& input = input_[file];
  const LineFields::PlainLine* kept =
      file == 1 && kept_.inUse() ? kept_.take(*input.stream) : nullptr;
  if (kept != nullptr) {
    // A line of the group looked at before, which the order check passes over.
    input.plain = *kept;
    input.stream->consume(kept->size + 1);
    input.isPlain = true;
    input.present = true;
    input.takePlainKey(*kept, kFirstFields);
    input.lastWritten = false;
    ++input.lineNumber;
    input.orderCheck.see(input.lineNumber, input.keyed ? &input.key : nullptr);
    return true;
  }
  if (readPlain(input)) {
    input.isPlain = true;
    input.present = true;
    input.takePlainKey(input.plain, kFirstFields);
    input.lastWritten = false;
  } else {
    // The read below may move the bytes of the line before, which the order check
    // still needs.
    if (!input.orderCheck.holdKey()) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    input.isPlain = false;
    const std::uint32_t join = joinField(input);
    const std::uint32_t wanted = input.lastWritten ? UINT32_MAX : join + 1;
    input.lastWritten = false;
    switch (input.fields.readFrom(input.stream, wanted)) {
      case LineFields::Read::LINE:
        input.present = true;
        input.keyed = input.fields.count() > join;
        if (input.keyed) input.key = input.fields[join];
        break;
      case LineFields::Read::END:
        input.present = false;
        input.keyed = false;
        if (!input.stream->failed()) return true;
        return fail(JoinOutcome::READ_FAILED, input.stream->error(), file + 1);
      case LineFields::Read::NO_MEMORY:
        return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    }
  }
  if (file == 1 && kept_.inUse()) {
    kept_.see(*input.stream, input.isPlain ? &input.plain : nullptr);
  }
  ++input.lineNumber;
  input.orderCheck.see(input.lineNumber, input.keyed ? &input.key : nullptr);
  return true;
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::splitForWriting(int file) {
  Input& input = input_[file];
  if (!input.splitWhenWritten) return true;
  input.lastWritten = true;
  if (input.isPlain) {
    const LineFields::PlainLine& plain = input.plain;
    input.fields.start({plain.text, plain.size + 1, plain.loadEnd});
  }
  return input.fields.splitWhole() || fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
}

template <bool kFirstFields>
int PlainJoiner<kFirstFields>::order() const {
  if (!input_[0].present) return 1;
  if (!input_[1].present) return -1;
  // A file-2 line without its join field goes first, whatever file 1 holds.
  if (!input_[1].keyed) return 1;
  if (!input_[0].keyed) return -1;
  return compare(input_[0].key, input_[1].key);
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::writeUnpaired(int file) {
  const Input& input = input_[file];
  if (settings_.outputList != nullptr) {
    if (!input.isPlain && !splitForWriting(file)) return false;
    const ListLine line = listLine(file, 0);
    outputList_.write(file == 0 ? &line : nullptr, file == 1 ? &line : nullptr, out_);
  } else if (input.isPlain) {
    const LineFields::PlainLine& plain = input.plain;
    output_line_internal::writeLine(
        PlainPieces({plain.text, plain.size}, plain.loadEnd, {nullptr, 0}, nullptr),
        settings_.separator(), out_);
  } else if (spaced_ && !wholeForSpaced(file)) {
    output_line_internal::writeLine(SpacedUnpaired(input.fields), settings_.separator(),
                                    out_);
  } else {
    if (!splitForWriting(file)) return false;
    writeUnpairedLine(settings_, input.fields, out_);
  }
  return written();
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::writeJoined() {
  const Input& input1 = input_[0];
  const Input& input2 = input_[1];
  if (settings_.outputList != nullptr || !input1.isPlain || !input2.isPlain) {
    return writeJoinedOtherwise();
  }
  return writeJoinedPlain(input2.plain, input2.key);
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::writeJoinedPlain(const LineFields::PlainLine& line2,
                                                 const FieldSpan& key2) {
  const Input& input1 = input_[0];
  const LineFields::PlainLine& line1 = input1.plain;
  // The keyed joiner runs only where a file is keyed past its first field.
  if constexpr (kFirstFields) {
    output_line_internal::writeLine(
        PlainPieces({line1.text, line1.size}, line1.loadEnd,
                    {line2.text + line2.keySize, line2.size - line2.keySize},
                    line2.loadEnd),
        settings_.separator(), out_);
  } else {
    output_line_internal::writeLine(KeyedPlainPieces(line1, input1.key, line2, key2),
                                    settings_.separator(), out_);
  }
  return written();
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::joinKeptGroup(bool* joined) {
  *joined = false;
  const Input& input1 = input_[0];
  const bool list = settings_.outputList != nullptr;
  // The keyed joiner writes a split line only beside another one.
  if (!kFirstFields && !list && !input1.isPlain) return true;
  // The group was joined with the line before, each of its lines once.
  JOIN_CHECK(group_.skipCount > 0);
  const LineFields::PlainLine* lines =
      kept_.first(*input_[1].stream, group_.line, group_.skipCount);
  if (lines == nullptr) return true;
  *joined = true;
  if (!input1.isPlain && !spaced_ && !splitForWriting(0)) return false;
  for (const LineFields::PlainLine* line = lines; line != lines + group_.skipCount;
       ++line) {
    if (list) {
      const ListLine line1 = listLine(0, input1.lineNumber);
      const ListLine line2(input_[1].fields, *line);
      outputList_.write(&line1, &line2, out_);
      if (!written()) return false;
    } else if (input1.isPlain) {
      const FieldSpan key2{line->text + (kFirstFields ? 0 : line->keyOffset),
                           line->keySize};
      if (!writeJoinedPlain(*line, key2)) return false;
    } else if (spaced_) {
      if (line == lines) wholeForSpaced(0);
      const FieldSpan key2{line->text, line->keySize};
      output_line_internal::writeLine(
          SpacedPieces({input1.key, 0, nullptr, input1.fields},
                       {key2, 0, line, input_[1].fields}),
          settings_.separator(), out_);
      if (!written()) return false;
    } else {
      writeJoinedLine(settings_, input1.fields, PlainFields(*line), out_);
      if (!written()) return false;
    }
  }
  return true;
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::writeJoinedOtherwise() {
  const Input& input1 = input_[0];
  const Input& input2 = input_[1];
  if (settings_.outputList != nullptr) {
    if ((!input1.isPlain && !splitForWriting(0)) ||
        (!input2.isPlain && !splitForWriting(1))) {
      return false;
    }
    // File 1 is never read again: its line number tells its line.
    const ListLine line1 = listLine(0, input1.lineNumber);
    const ListLine line2 = listLine(1, 0);
    outputList_.write(&line1, &line2, out_);
  } else if (spaced_) {
    if (!input1.isPlain) wholeForSpaced(0);
    if (!input2.isPlain) wholeForSpaced(1);
    output_line_internal::writeLine(
        SpacedPieces({input1.key, joinField(input1),
                      input1.isPlain ? &input1.plain : nullptr, input1.fields},
                     {input2.key, joinField(input2),
                      input2.isPlain ? &input2.plain : nullptr, input2.fields}),
        settings_.separator(), out_);
  } else if (kFirstFields && input1.isPlain) {
    if (!splitForWriting(1)) return false;
    writeJoinedLine(settings_, PlainFields(input1.plain), input2.fields, out_);
  } else if (kFirstFields && input2.isPlain) {
    if (!splitForWriting(0)) return false;
    writeJoinedLine(settings_, input1.fields, PlainFields(input2.plain), out_);
  } else {
    if (!splitForWriting(0) || !splitForWriting(1)) return false;
    writeJoinedLine(settings_, input1.fields, input2.fields, out_);
  }
  return written();
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::start() {
  return advance(0) && takePosition(&group_.position, &group_.line) && advance(1);
}

// The line of file 1 pairs with nothing.
template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::takeLineOfFile1() {
  if (settings_.printUnpaired[0] && !writeUnpaired(0)) return false;
  return advance(0);
}

// The line of file 2 comes first: written unless it was joined before.
template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::takeLineOfFile2() {
  if (group_.skipCount > 0) {
    --group_.skipCount;
  } else if (settings_.printUnpaired[1] && !writeUnpaired(1)) {
    return false;
  }
  return takePosition(&group_.position, &group_.line) && advance(1);
}

// Equal keys: the joined line, then the next line of file 2, which either goes on
// with the group (joined in turn) or ends it for this file-1 line.
template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::joinEqualKeys() {
  if (group_.returned) {
    group_.skipCount = 0;
    group_.returned = false;
  } else if (groupsSinceReturn_ < kGroupsWithoutReturn) {
    // Groups were returned to of late: this one's lines are kept.
    ++groupsSinceReturn_;
    const Input& input2 = input_[1];
    kept_.start(*input2.stream, input2.isPlain ? &input2.plain : nullptr, group_.line);
  } else if (kept_.inUse()) {
    kept_.stop();
  }
  std::int64_t afterGroup;
  std::uint64_t afterGroupLine;
  const OrderCheck& check2 = input_[1].orderCheck;
  do {
    if (!writeJoined()) return false;
    ++group_.skipCount;
    if (!takePosition(&afterGroup, &afterGroupLine) || !advance(1)) return false;
  } while (input_[1].keyed &&
           (check2.stepKnown() ? check2.step() : compare(input_[0].key, input_[1].key)) ==
               0);
  // The group has ended for this file-1 line; the next one decides whether file 2
  // comes back to it. Where the group's lines are kept, the next file-1 lines of its
  // key are joined with them here, and file 2 stays where it is, after the group.
  const OrderCheck& check1 = input_[0].orderCheck;
  for (;;) {
    // The group's key is kept while the next line is read, which may move the line's
    // bytes, unless the order check compares the two.
    const bool checked = check1.running();
    if (!checked && !group_.key.keep(input_[0].key)) {
      return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    }
    if (!advance(0)) return false;
    // How the group's key orders against the next file-1 line's: negative when the
    // line sorts after the group or there is none, positive when it has no key.
    int next;
    if (!input_[0].present) {
      next = -1;
    } else if (!input_[0].keyed) {
      next = 1;
    } else if (checked) {
      // A keyed line after a keyed one, seen for the first time while the check runs.
      JOIN_CHECK(check1.stepKnown());
      next = check1.step();
    } else {
      next = compare(group_.key.span(), input_[0].key);
    }
    if (next < 0) {
      // Going back would only pass the group's lines over again: go on from the line
      // after it.
      group_.skipCount = 0;
      group_.position = afterGroup;
      group_.line = afterGroupLine;
      return true;
    }
    bool joined = false;
    if (next == 0 && !joinKeptGroup(&joined)) return false;
    if (!joined) return returnToGroup();
    groupsSinceReturn_ = 0;
  }
}

template <bool kFirstFields>
bool PlainJoiner<kFirstFields>::returnToGroup() {
  Input& input = input_[1];
  // A seek out of the buffer moves its bytes with the next read.
  if (!input.orderCheck.holdKey()) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  if (!input.stream->seek(group_.position)) return fail(JoinOutcome::CANT_SEEK, errno, 2);
  // The group's lines come again: those kept, or else they are kept as they are read.
  groupsSinceReturn_ = 0;
  if (!kept_.rewind()) kept_.startAtNext(*input.stream, group_.line);
  input.lineNumber = group_.line;
  group_.returned = true;
  return advance(1);
}

template <bool kFirstFields>
JoinResult PlainJoiner<kFirstFields>::run() {
  if (!outputList_.ready()) {
    fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    return result_;
  }
  bool complete = start();
  while (complete && (input_[0].present || input_[1].present)) {
    const int sign = order();
    complete = sign < 0   ? takeLineOfFile1()
               : sign > 0 ? takeLineOfFile2()
                          : joinEqualKeys();
  }
  if (!complete) return result_;
  result_.unsortedLine[0] = input_[0].orderCheck.unsortedLine();
  result_.unsortedLine[1] = input_[1].orderCheck.unsortedLine();
  return result_;
}

}  // namespace

// plainJoin() where a file is keyed past its first field.
JoinResult joinKeyedFurther(const JoinSettings& settings, platform::InputStream* file1,
                            platform::InputStream* file2, platform::OutputStream* out);

}  // namespace plain_join_internal

#endif  // JOIN_PLAIN_JOINER_H_
