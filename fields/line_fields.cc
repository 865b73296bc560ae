#include "fields/line_fields.h"

#include <cstdlib>
#include <cstring>

#include "fields/fields.h"

using fields_internal::DelimiterTable;

namespace {

DelimiterTable builtTable(const char* delimiters) {
  DelimiterTable table;
  table.build(delimiters, true);
  return table;
}

}  // namespace

LineFields::LineFields(const char* delimiters, unsigned char flags, std::uint32_t limit)
    : table_(builtTable(delimiters)),
      scan_(table_, fields_internal::activeScanKind),
      runs_((flags & FIELD_RUNS) != 0),
      limit_(limit),
      shortLines_(limit == 0) {
  // The one-call split of a short line takes the scan's rules from the last start().
  scan_.start(nullptr, nullptr, runs_, limit_);
}

LineFields::~LineFields() { std::free(fields_); }

void LineFields::start(const platform::LineView& line) {
  hadNewline_ = line.size > 0 && line.text[line.size - 1] == '\n';
  begin(line.text, line.loadEnd);
}

bool LineFields::restore(const FieldSpan* fields, std::uint32_t count,
                         const State& state) {
  while (capacity_ < count) {
    if (!grow()) return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) fields_[i] = fields[i];
  count_ = count;
  loadEnd_ = state.loadEnd;
  textEnd_ = nullptr;
  runTaken_ = false;
  hadNewline_ = state.hadNewline;
  if (state.next == nullptr) {
    scan_.resumeFinished(state.evenlySpaced, state.hasEmptyField);
    return true;
  }
  const char* lastStop =
      count > 0 ? fields[count - 1].text + fields[count - 1].size : nullptr;
  scan_.resume(state.next, state.loadEnd, runs_, limit_, count, lastStop,
               state.evenlySpaced, state.hasEmptyField);
  return true;
}

LineFields::Read LineFields::readLine(platform::InputStream* stream,
                                      std::uint32_t wanted) {
  if (!stream->deliversInPlace()) {
    // A stream in text mode hands out whole lines only.
    platform::LineView line;
    if (!stream->nextLine(&line)) return Read::END;
    start(line);
    return splitTo(wanted) ? Read::LINE : Read::NO_MEMORY;
  }
  bool last = false;  // nothing more can be read: the pending bytes are the last line
  // The pending bytes known to hold no line feed. The line's end is looked for first,
  // from where the last look stopped, and the line is split once it is whole: a line
  // that comes in many reads (from a pipe, or longer than the buffer) is looked through
  // once and split once, in time linear in its length.
  std::size_t searched = 0;
  for (;;) {
    const platform::LineView rest = stream->pending();
    if (rest.size == 0) {
      if (last || !stream->readMore()) return Read::END;
      continue;
    }
    const auto* newline = searched < rest.size
                              ? static_cast<const char*>(std::memchr(
                                    rest.text + searched, '\n', rest.size - searched))
                              : nullptr;
    if (newline == nullptr && !last) {
      searched = rest.size;
      last = !stream->readMore();
      continue;
    }
    // The split ends at the line feed, or at a NUL byte before it.
    begin(rest.text, rest.loadEnd);
    if (!splitFurther(wanted == 0 ? 1 : wanted, true)) return Read::NO_MEMORY;
    hadNewline_ = newline != nullptr;
    const char* end = hadNewline_ ? newline + 1 : rest.text + rest.size;
    stream->consume(static_cast<std::size_t>(end - rest.text));
    return Read::LINE;
  }
}

bool LineFields::readPlainAfterMore(platform::InputStream* stream, bool emptyAllowed,
                                    std::uint32_t key, PlainLine* line) {
  // Out of line, apart from the usual look: two looks inlined in one place would merge
  // their results through memory.
  return stream->readMore() && readPlain(stream, emptyAllowed, key, line) == Look::TAKEN;
}

bool LineFields::grow() {
  std::uint32_t wanted = capacity_ == 0                ? 128
                         : capacity_ <= UINT32_MAX / 2 ? 2 * capacity_
                                                       : 0;
  auto* grown = wanted != 0 ? static_cast<FieldSpan*>(std::realloc(
                                  fields_, sizeof(FieldSpan) * std::size_t{wanted}))
                            : nullptr;
  if (grown == nullptr) return false;
  fields_ = grown;
  capacity_ = wanted;
  return true;
}

bool LineFields::takeRun() {
  if (count_ == capacity_ && !grow()) return false;
  if (scan_.takeRun(fields_ + count_, emptyBreaksRun_)) {
    ++count_;
    runTaken_ = true;
    linesAfterMiss_ = kFewestLinesWithoutRun;
    return true;
  }
  linesWithoutRun_ = linesAfterMiss_;
  if (linesAfterMiss_ < kMostLinesWithoutRun) linesAfterMiss_ *= 2;
  return false;
}

bool LineFields::splitFurther(std::uint32_t wanted, bool orWhole) {
  if (wanted == UINT32_MAX && runWanted()) {
    if (!splitRest(runAfter_, orWhole)) return false;
    if (scan_.finished() || (count_ >= runAfter_ && takeRun())) return true;
  }
  return splitRest(wanted, orWhole);
}

bool LineFields::splitRest(std::uint32_t wanted, bool orWhole) {
  while (count_ < wanted) {
    if (count_ == capacity_ && !grow()) return false;
    const std::uint32_t room = capacity_ - count_;
    const std::uint32_t found = scan_.split(
        fields_ + count_, wanted - count_ < room ? wanted - count_ : room, room, orWhole);
    count_ += found;
    if (scan_.finished()) break;
  }
  return true;
}
