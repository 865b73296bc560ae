// LineFields: a line split where it lies, without a copy and without a byte of it
// changed; the join reads its files through it.
//
// What it splits: one line, as makeFields would split it with the plain rules, at the
// bytes of a delimiter set, with runs of delimiters or not and a field limit (quote and
// escape flags are not looked at). The line's text ends at its line feed, or at a NUL
// byte before it, as a record's text does.
// How far: only as far as it is asked. A line is split up to a number of fields, and
// split further later on request, so a line whose key is all that is needed is never
// split further.
// How long its fields stay valid: a field is a span of bytes in place, in the caller's
// line (start()) or in the input stream's buffer (readFrom()). It stays valid while
// those bytes do: for a line read from a stream, until that stream is read again
// (readFrom(), nextLine(), readLine() or readMore() on it); a seek alone keeps them.
#ifndef FIELDS_LINE_FIELDS_H_
#define FIELDS_LINE_FIELDS_H_

#include <cstddef>
#include <cstdint>

#include "fields/field_scan.h"
#include "fields/field_span.h"
#include "platform/input_stream.h"

class LineFields {
 public:
  // Splits at the bytes of `delimiters`, in runs when `flags` has FIELD_RUNS (its other
  // bits are not looked at), into at most `limit`+1 fields (0 for no limit), the last
  // then holding the rest of the line.
  LineFields(const char* delimiters, unsigned char flags, std::uint32_t limit);
  ~LineFields();
  LineFields(const LineFields&) = delete;
  LineFields& operator=(const LineFields&) = delete;

  // Takes a new line, nothing split yet. Its bytes must stay in place while it is used.
  void start(const platform::LineView& line);

  // Reads the next line of `stream` in place and splits it at least as far as `wanted`
  // fields, further where the rest of the line lies in the bytes already looked at.
  // LINE when a line is taken; END at the end of input and after a failure of the
  // stream (see its failed()); NO_MEMORY when the field array could not grow.
  enum class Read { LINE, END, NO_MEMORY };
  Read readFrom(platform::InputStream* stream, std::uint32_t wanted) {
    // Most lines lie whole in the bytes read and hold no NUL: one split, here. A short
    // one (up to 127 bytes before its line feed) in one call, split whole, while the
    // lines before were short too.
    if (stream->deliversInPlace() && capacity_ != 0) {
      const platform::LineView rest = stream->pending();
      if (shortLines_ && rest.loadEnd - rest.text >= 32) {
        const std::uint32_t found = scan_.splitShortText(fields_, rest.text, rest.loadEnd,
                                                         wanted == 0 ? 1 : wanted);
        if (found != fields_internal::FieldScan::kNotShort && *scan_.textEnd() == '\n') {
          count_ = found;
          loadEnd_ = rest.loadEnd;
          textEnd_ = scan_.textEnd();
          runTaken_ = false;
          hadNewline_ = true;
          stream->consume(static_cast<std::size_t>(scan_.textEnd() + 1 - rest.text));
          return Read::LINE;
        }
        shortLines_ = found != fields_internal::FieldScan::kNotShort;
      }
      if (rest.size != 0) {
        begin(rest.text, rest.loadEnd);
        const bool run = wanted == UINT32_MAX && runWanted();
        const std::uint32_t first = run ? runAfter_ : wanted == 0 ? 1 : wanted;
        count_ =
            scan_.split(fields_, first < capacity_ ? first : capacity_, capacity_, true);
        if (run && !scan_.finished() && count_ >= runAfter_) takeRun();
        const char* end = scan_.finished() ? scan_.textEnd() : scan_.findTextEnd();
        textEnd_ = end;
        shortLines_ = limit_ == 0 && end - rest.text < 128;
        if (*end == '\n') {
          hadNewline_ = true;
          stream->consume(static_cast<std::size_t>(end + 1 - rest.text));
          // The run is taken or not by now.
          return scan_.finished() || count_ >= wanted || splitRest(wanted, false)
                     ? Read::LINE
                     : Read::NO_MEMORY;
        }
      }
    }
    return readLine(stream, wanted);
  }

  // A plain line in place (see FieldScan::plainLine): its bytes up to its line feed,
  // the offset and size of its key field (`keyOffset` kNoKey where it has fewer
  // fields) and the end of the bytes that may be read around it. The offset and size
  // are of 32 bits, which keeps a line in four words: a line of 4 GiB or more is
  // never taken plain.
  static constexpr std::uint32_t kNoKey = UINT32_MAX;
  struct PlainLine {
    const char* text;
    std::size_t size;
    std::uint32_t keyOffset;
    std::uint32_t keySize;
    const char* loadEnd;
  };
  // Takes the next line of `stream` in place where it is plain, as readFrom() would
  // take it, but splits none of it and reads nothing: TAKEN with `*line` set, its key
  // field number `key` (from 0), or else nothing taken: NOT_PLAIN, or NOT_WHOLE where
  // nothing is pending or the line goes on past the bytes read (as far as it goes, it
  // is plain). With `emptyAllowed` (for a split without runs) a plain line may have
  // empty fields. The split of this object is not touched.
  enum class Look { TAKEN, NOT_PLAIN, NOT_WHOLE };
  Look readPlain(platform::InputStream* stream, bool emptyAllowed, std::uint32_t key,
                 PlainLine* line) {
    const platform::LineView rest = stream->pending();
    if (!stream->deliversInPlace()) return Look::NOT_PLAIN;
    if (rest.size == 0) return Look::NOT_WHOLE;
    std::size_t keyOffset = 0;
    const fields_internal::FieldScan::PlainLine plain =
        scan_.plainLine(rest.text, rest.loadEnd, emptyAllowed, key, &keyOffset);
    if (plain.end < UINT32_MAX) {
      // Offsets within the line fit in 32 bits, and one of kNotPlain (no key) becomes
      // kNoKey.
      *line = {rest.text, plain.end, static_cast<std::uint32_t>(keyOffset),
               static_cast<std::uint32_t>(plain.keySize), rest.loadEnd};
      stream->consume(plain.end + 1);
      return Look::TAKEN;
    }
    return plain.end == fields_internal::FieldScan::kNotWhole ? Look::NOT_WHOLE
                                                              : Look::NOT_PLAIN;
  }
  // readPlain() after NOT_WHOLE: reads more (which moves the bytes of the lines before)
  // and looks once more; true when the line is taken. A line longer than that is left
  // to readFrom(), which reads it in linear time.
  bool readPlainAfterMore(platform::InputStream* stream, bool emptyAllowed,
                          std::uint32_t key, PlainLine* line);

  // Field `index` of `line`, a plain line taken by readPlain(): true with `*field` set,
  // or false when the line has fewer fields.
  bool plainField(const PlainLine& line, std::uint32_t index, FieldSpan* field) const {
    const fields_internal::FieldScan::FieldAt at =
        scan_.plainField(line.text, line.size, line.loadEnd, index);
    if (at.offset == fields_internal::FieldScan::kNotPlain) return false;
    *field = {line.text + at.offset, at.size};
    return true;
  }

  // Splits until `wanted` fields are known or the line is split whole. Returns false
  // when the field array could not grow; the fields split so far stay.
  bool splitTo(std::uint32_t wanted) {
    return scan_.finished() || count_ >= wanted || splitFurther(wanted);
  }
  bool splitWhole() { return splitTo(UINT32_MAX); }

  // Lets a split whole take the fields past the line's first `kept` as one field, their
  // bytes as they lie, where they lie one separator apart from each other and from the
  // fields before, and (with `emptyBreaksRun`) none of them is empty: a writer that
  // copies them as they are needs them no further apart. `kept` 0 (the default) never
  // takes a run.
  void leaveRuns(std::uint32_t kept, bool emptyBreaksRun) {
    runAfter_ = kept;
    emptyBreaksRun_ = emptyBreaksRun;
  }
  // Makes readFrom() split a short line no further than `wanted` fields where it has
  // more, and pause there: for a caller that seldom needs the rest split, or takes it
  // from the line's bytes (writeSpaced). By default the split of a line of up to 128
  // bytes takes up to 16 fields more in the same call, which costs less than a pause
  // and a later split of them.
  void splitOnlyAsWanted() { scan_.takePastMost(0); }
  // Where the line is split as far as leaveRuns()'s `kept` fields, takes the rest as one
  // field if it is a run, as a split whole would. True when the line's last field is
  // such a run, taken now or before.
  bool takeRestAsRun() {
    if (scan_.finished()) return runTaken_;
    return count_ == runAfter_ && runWanted() && takeRun();
  }

  // The fields split so far, in line order.
  std::uint32_t count() const { return count_; }
  // True when the line is split whole: count() is all its fields.
  bool whole() const { return scan_.finished(); }
  const FieldSpan& operator[](std::uint32_t i) const { return fields_[i]; }
  // The end of the bytes that may be read around the line: a field's bytes may be read
  // past its end up to here.
  const char* loadEnd() const { return loadEnd_; }
  // True when the line ended in a line feed (which no field holds).
  bool hadNewline() const { return hadNewline_; }

  // True when every two neighbouring fields split so far lie apart by exactly one byte,
  // the first of the delimiter set: the bytes from the start of a field to the end of a
  // later one are then those fields joined by that byte.
  bool evenlySpaced() const { return scan_.evenlySpaced(); }
  // True when a field split so far is empty.
  bool hasEmptyField() const { return scan_.hasEmptyField(); }

  // The byte that ends the text of the line taken by readFrom() or start() (a line put
  // back by restore() does not tell it): its line feed, or a NUL before it, or the NUL
  // after the last bytes of the input.
  const char* textEnd() const {
    if (textEnd_ == nullptr) {
      textEnd_ = scan_.finished() ? scan_.textEnd() : scan_.findTextEnd();
    }
    return textEnd_;
  }
  // Writes the fields that a split with runs finds in `bytes`, a part of the line's
  // text, from `out` on, each after one separator (the delimiter set's first byte):
  // the fields as a writer of the split's fields one by one writes them, with no split.
  // Without `lead`, a field that starts at `bytes`' start goes on one written before
  // and gets no separator. Returns the end of what it wrote, at most `bytes.size` + 1
  // bytes past `out`; it may write up to 15 bytes past that.
  char* writeSpaced(const FieldSpan& bytes, bool lead, char* out) const {
    return scan_.writeSpaced(bytes.text, bytes.size, loadEnd_, lead, out);
  }
  // True when `c` is one of the set's delimiters.
  bool isDelimiter(char c) const { return table_.isDelimiter(c); }

  // What a split leaves to go on from later, enough to put it back as it was.
  struct State {
    const char* next;  // where the split goes on; null when the line is split whole
    const char* loadEnd;
    bool hadNewline;
    bool evenlySpaced;
    bool hasEmptyField;
  };
  State state() const {
    return {scan_.position(), loadEnd_, hadNewline_, scan_.evenlySpaced(),
            scan_.hasEmptyField()};
  }
  // Puts back a split of a line whose bytes are still in place: its first `count`
  // fields and its state as state() gave them. Returns false when the field array could
  // not grow.
  bool restore(const FieldSpan* fields, std::uint32_t count, const State& state);

 private:
  // Starts a split at `text`, nothing split yet; the line's end is not looked at.
  void begin(const char* text, const char* loadEnd) {
    loadEnd_ = loadEnd;
    textEnd_ = nullptr;
    runTaken_ = false;
    count_ = 0;
    scan_.start(text, loadEnd, runs_, limit_);
  }
  // Whether a split whole is to look for a run. Lines of a file tend to be alike:
  // after a line whose rest was no run, the next splits whole go on at once without a
  // look, 16 of them, then twice as many after each further miss, up to 1024.
  bool runWanted() {
    if (runAfter_ == 0) return false;
    if (linesWithoutRun_ == 0) return true;
    --linesWithoutRun_;
    return false;
  }
  static constexpr std::uint32_t kFewestLinesWithoutRun = 16;
  static constexpr std::uint32_t kMostLinesWithoutRun = 1024;
  // Takes the rest of the line as one field where it is a run. Returns true if so.
  bool takeRun();
  // readFrom for any line.
  Read readLine(platform::InputStream* stream, std::uint32_t wanted);
  // splitTo where the line is not split that far yet. With `orWhole` it may split
  // further, where that costs little.
  bool splitFurther(std::uint32_t wanted, bool orWhole = false);
  // splitFurther without a look for a run.
  bool splitRest(std::uint32_t wanted, bool orWhole);
  bool grow();

  fields_internal::DelimiterTable table_;  // the line feed ends the text
  fields_internal::FieldScan scan_;
  bool runs_;
  std::uint32_t limit_;
  // The one-call split of a short line is tried: there is no limit, and the last line
  // the scan looked at in the bytes read was short (the first one is taken as short).
  bool shortLines_;
  const char* loadEnd_ = nullptr;
  mutable const char* textEnd_ = nullptr;  // null until known
  bool hadNewline_ = false;
  FieldSpan* fields_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  // Taking runs: the fields always split first (0: never), whether an empty field
  // keeps the rest from being a run, the splits whole left to go on without a look
  // and how many the next miss leaves.
  std::uint32_t runAfter_ = 0;
  bool emptyBreaksRun_ = false;
  bool runTaken_ = false;  // the line's last field is the run of its rest
  std::uint32_t linesWithoutRun_ = 0;
  std::uint32_t linesAfterMiss_ = kFewestLinesWithoutRun;  // after the next miss
};

#endif  // FIELDS_LINE_FIELDS_H_
