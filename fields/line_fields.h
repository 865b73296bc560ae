// A line split where it lies, without a copy and without a byte of it changed: the
// join's reading. Fields are known by where they start and how long they are, and the
// split goes only as far as it is asked, so a line whose key is all that is needed is
// never split further. Not part of the public header; the splits are those of
// makeFields with the plain rules (runs of delimiters or not, a field limit).
#ifndef FIELDS_LINE_FIELDS_H_
#define FIELDS_LINE_FIELDS_H_

#include <bit>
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
  Read readFrom(platform::InputStream* stream, std::uint32_t wanted) {
    // Most lines are short and plainly spaced: split whole at once, here.
    if (shortLines_ && stream->deliversInPlace()) {
      platform::LineView rest = stream->pending();
      if (splitShortLine(rest.text, rest.loadEnd)) {
        stream->consume(static_cast<std::size_t>(stop_ + 1 - rest.text));
        return Read::LINE;
      }
    }
    return readLine(stream, wanted);
  }

  // Splits until `wanted` fields are known or the line is split whole. Returns false
  // when the field array could not grow; the fields split so far stay.
  bool splitTo(std::uint32_t wanted) {
    return next_ == nullptr || count_ >= wanted || splitFurther(wanted);
  }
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
  bool restore(const FieldSpan* fields, std::uint32_t count, const State& state) {
    if (capacity_ < count && !growTo(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) fields_[i] = fields[i];
    count_ = count;
    next_ = state.next;
    loadEnd_ = state.loadEnd;
    hadNewline_ = state.hadNewline;
    evenlySpaced_ = state.evenlySpaced;
    hasEmptyField_ = state.hasEmptyField;
    scan_.base = nullptr;
    endScan_.base = nullptr;
    return true;
  }

 private:
  // Starts a split at `text`, nothing split yet; the line's end is not looked at.
  void begin(const char* text, const char* loadEnd);
  // Splits whole, in one step, a line at `text` that ends with a line feed within 64
  // bytes and whose fields lie one separator apart (in runs, none empty either).
  // Returns false, with nothing changed, for any other line.
  bool splitShortLine(const char* text, const char* loadEnd);
  // splitShortLine for a line that goes on past its first 32 bytes.
  bool splitLineOf64(const char* text, const char* loadEnd);
  // The end of splitShortLine, given where the line feed lies and which bytes before it
  // are NULs, separators and other delimiters, one bit each.
  bool takePlainLine(const char* text, const char* loadEnd, unsigned end,
                     std::uint64_t nuls, std::uint64_t separators, std::uint64_t others);
  // splitTo where the line is not split that far yet.
  bool splitFurther(std::uint32_t wanted);
  // readFrom for any line.
  Read readLine(platform::InputStream* stream, std::uint32_t wanted);
  bool grow();
  bool growTo(std::uint32_t count);

  DelimiterTable table_;  // the line feed ends the text
  StopVectors scan_;      // set up once: loading the vectors costs more than a short line
  DelimiterTable endTable_;  // no delimiters: only the bytes that end the text
  StopVectors endScan_;      // for the last field of a limited split
  bool runs_;
  char separator_;
  bool shortLines_;  // splitShortLine may serve: vectors, one or two delimiters, no limit
  // The last line read went past the 64 bytes that splitShortLine can take: so most
  // likely does the next, which then is not looked at beyond its first 32 bytes.
  bool longLines_ = false;
  std::uint32_t limit_;
  const char* next_ = nullptr;  // where the split goes on; null when the line is whole
  const char* stop_ =
      nullptr;  // the byte that ended a whole split (not one ended by the limit)
  const char* loadEnd_ = nullptr;
  bool hadNewline_ = false;
  bool evenlySpaced_ = true;
  bool hasEmptyField_ = false;
  FieldSpan* fields_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
};

inline bool LineFields::splitShortLine(const char* text, const char* loadEnd) {
#if FIELDS_USE_SSE2
  if (loadEnd - text < 32) return false;
  const __m128i* rows = scan_.want;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
  auto bits = [&low, &high](const __m128i& row) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, row))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, row))) << 16;
  };
  // The first two rows are the NUL and the line feed.
  std::uint32_t newlines = bits(rows[1]);
  if (newlines == 0) return !longLines_ && splitLineOf64(text, loadEnd);
  unsigned end = static_cast<unsigned>(std::countr_zero(newlines));
  std::uint32_t before = (1u << end) - 1;
  return takePlainLine(text, loadEnd, end, bits(rows[0]) & before, bits(rows[2]) & before,
                       table_.stopCount == 4 ? bits(rows[3]) & before : 0);
#else
  (void)text;
  (void)loadEnd;
  return false;
#endif
}

inline bool LineFields::takePlainLine(const char* text, const char* loadEnd, unsigned end,
                                      std::uint64_t nuls, std::uint64_t separators,
                                      std::uint64_t others) {
  // The line must end at its line feed, with no NUL before it, and have no delimiter
  // but the separator.
  if ((nuls | others) != 0) return false;
  // A field starts at the line's start and after each separator; it is empty where it
  // starts on a separator or at the end.
  bool hasEmpty = ((1u | separators << 1) & (separators | std::uint64_t{1} << end)) != 0;
  // Runs make no empty fields: such a line is split as one with uneven spacing.
  if (runs_ && hasEmpty) return false;
  // A line ending within 64 bytes has at most 64 fields.
  if (capacity_ < 64 && !growTo(64)) return false;
  const char* start = text;
  FieldSpan* field = fields_;
  for (std::uint64_t rest = separators; rest != 0; rest &= rest - 1) {
    const char* stop = text + std::countr_zero(rest);
    *field++ = {start, static_cast<std::size_t>(stop - start)};
    start = stop + 1;
  }
  *field++ = {start, static_cast<std::size_t>(text + end - start)};
  count_ = static_cast<std::uint32_t>(field - fields_);
  next_ = nullptr;
  stop_ = text + end;
  loadEnd_ = loadEnd;
  hadNewline_ = true;
  evenlySpaced_ = true;
  hasEmptyField_ = hasEmpty;
  // The scans' last blocks stay as they were: a line split whole is not scanned, and
  // the next split starts afresh.
  return true;
}

}  // namespace fields_internal

#endif  // FIELDS_LINE_FIELDS_H_
