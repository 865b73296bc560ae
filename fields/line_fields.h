// A line split where it lies, without a copy and without a byte of it changed: the
// join's reading. Fields are known by where they start and how long they are, and the
// split goes only as far as it is asked, so a line whose key is all that is needed is
// never split further. Not part of the public header; the splits are those of
// makeFields with the plain rules (runs of delimiters or not, a field limit).
#ifndef FIELDS_LINE_FIELDS_H_
#define FIELDS_LINE_FIELDS_H_

#include <cstddef>
#include <cstdint>

#include "fields/split.h"
#include "fields/stop_scan.h"
#include "platform/input_stream.h"

namespace fields_internal {

struct FieldSpan {
  const char* text;
  std::size_t size;
};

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
  // As in a record, the text ends at the line feed or at a NUL byte before it.
  void start(const platform::LineView& line);

  // Reads the next line of `stream` in place and splits it as far as `wanted` fields,
  // finding the line's end on the way where the split reaches it. LINE when a line is
  // taken; END at the end of input and after a failure of the stream (see its
  // failed()); NO_MEMORY when the field array could not grow.
  enum class Read { LINE, END, NO_MEMORY };
  Read readFrom(platform::InputStream* stream, std::uint32_t wanted);

  // Splits until `wanted` fields are known or the line is split whole. Returns false
  // when the field array could not grow; the fields split so far stay.
  bool splitTo(std::uint32_t wanted);
  bool splitWhole() { return splitTo(UINT32_MAX); }

  std::uint32_t count() const { return count_; }
  const FieldSpan& operator[](std::uint32_t i) const { return fields_[i]; }
  bool hadNewline() const { return hadNewline_; }

  // When true, every two neighbouring fields split so far lie apart by exactly one
  // byte, the first of the delimiter set: the bytes from the start of a field to the
  // end of a later one are then those fields joined by that byte. It errs only on the
  // safe side: the delimiter after the last field split already counts, so a line may
  // read as uneven where its fields are not.
  bool evenlySpaced() const { return evenlySpaced_; }
  // False when no field split so far is empty. It errs only on the safe side: the last
  // field of a limited split that starts at a delimiter counts as empty.
  bool hasEmptyField() const { return hasEmptyField_; }

  // What a split leaves to go on from later, enough to put it back as it was.
  struct State {
    const char* next;
    const char* loadEnd;
    bool hadNewline;
    bool evenlySpaced;
    bool hasEmptyField;
  };
  State state() const {
    return {next_, loadEnd_, hadNewline_, evenlySpaced_, hasEmptyField_};
  }
  // Puts back a split of a line whose bytes are still in place: its first `count`
  // fields and its state as state() gave them. Returns false when the field array could
  // not grow.
  bool restore(const FieldSpan* fields, std::uint32_t count, const State& state);

 private:
  // Starts a split at `text`, nothing split yet; the line's end is not looked at.
  void begin(const char* text, const char* loadEnd);
  bool grow();

  DelimiterTable table_;  // the line feed ends the text
  StopVectors scan_;      // set up once: loading the vectors costs more than a short line
  DelimiterTable endTable_;  // no delimiters: only the bytes that end the text
  StopVectors endScan_;      // for the last field of a limited split
  bool runs_;
  char separator_;
  std::uint32_t limit_;
  const char* next_ = nullptr;  // where the split goes on; null when the line is whole
  const char* stop_ = nullptr;  // the byte that ended a whole split (not one ended by the limit)
  const char* loadEnd_ = nullptr;
  bool hadNewline_ = false;
  bool evenlySpaced_ = true;
  bool hasEmptyField_ = false;
  FieldSpan* fields_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace fields_internal

#endif  // FIELDS_LINE_FIELDS_H_
