#include "fields/line_fields.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "fields/fields.h"
#include "fields/stop_scan.h"

namespace fields_internal {

namespace {

DelimiterTable builtTable(const char* delimiters) {
  DelimiterTable table;
  table.build(delimiters, true);
  return table;
}

}  // namespace

LineFields::LineFields(const char* delimiters, unsigned char flags, std::uint32_t limit)
    : table_(builtTable(delimiters)),
      scan_(table_, activeScanKind),
      endTable_(builtTable("")),
      endScan_(endTable_, activeScanKind),
      runs_((flags & FIELD_RUNS) != 0),
      separator_(delimiters[0]),
      limit_(limit) {
  // The scan's first two stops are the NUL and the line feed; the delimiters follow,
  // the separator first unless it is one of those two.
  shortLines_ = scan_.kind != ScanKind::SCALAR && limit == 0 &&
                (table_.stopCount == 3 || table_.stopCount == 4) &&
                table_.stops[2] == static_cast<unsigned char>(separator_);
#if !FIELDS_USE_SSE2
  shortLines_ = false;
#endif
}

LineFields::~LineFields() { std::free(fields_); }

void LineFields::start(const platform::LineView& line) {
  hadNewline_ = line.size > 0 && line.text[line.size - 1] == '\n';
  begin(line.text, line.loadEnd);
}

void LineFields::begin(const char* text, const char* loadEnd) {
  loadEnd_ = loadEnd;
  next_ = text;
  count_ = 0;
  evenlySpaced_ = true;
  hasEmptyField_ = false;
  // The bytes under the last block looked at may have changed.
  scan_.base = nullptr;
  endScan_.base = nullptr;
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
  for (;;) {
    platform::LineView rest = stream->pending();
    if (rest.size == 0) {
      if (last || !stream->readMore()) return Read::END;
      continue;
    }
    // Split as if all the pending bytes were the line: the split stops at the first
    // line feed, which is the line's end when the split gets that far.
    const char* restEnd = rest.text + rest.size;
    begin(rest.text, rest.loadEnd);
    stop_ = nullptr;
    if (!splitTo(wanted)) return Read::NO_MEMORY;
    const char* newline = nullptr;
    if (next_ == nullptr && *stop_ == '\n') {
      newline = stop_;
    } else {
      const char* from = next_ != nullptr ? next_ : stop_;
      newline = static_cast<const char*>(
          std::memchr(from, '\n', static_cast<std::size_t>(restEnd - from)));
    }
    if (newline == nullptr && !last) {
      // The line goes on past what is read; the split starts again on the moved bytes.
      last = !stream->readMore();
      continue;
    }
    hadNewline_ = newline != nullptr;
    const char* end = hadNewline_ ? newline + 1 : restEnd;
    longLines_ = end - rest.text > 64;
    stream->consume(static_cast<std::size_t>(end - rest.text));
    return Read::LINE;
  }
}

bool LineFields::splitLineOf64(const char* text, const char* loadEnd) {
#if FIELDS_USE_SSE2
  if (loadEnd - text < 64) return false;
  __m128i blocks[4];
  for (int i = 0; i < 4; ++i) {
    blocks[i] =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + std::ptrdiff_t{16} * i));
  }
  auto bits = [&blocks](const __m128i& row) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      mask |= std::uint64_t{static_cast<std::uint32_t>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(blocks[i], row)))}
              << (16 * i);
    }
    return mask;
  };
  const __m128i* rows = scan_.want;
  std::uint64_t newlines = bits(rows[1]);
  if (newlines == 0) return false;
  unsigned end = static_cast<unsigned>(std::countr_zero(newlines));
  std::uint64_t before = (std::uint64_t{1} << end) - 1;
  return takePlainLine(text, loadEnd, end, bits(rows[0]) & before, bits(rows[2]) & before,
                       table_.stopCount == 4 ? bits(rows[3]) & before : 0);
#else
  (void)text;
  (void)loadEnd;
  return false;
#endif
}

bool LineFields::growTo(std::uint32_t count) {
  while (capacity_ < count) {
    if (!grow()) return false;
  }
  return true;
}

bool LineFields::grow() {
  std::uint32_t wanted = capacity_ == 0                ? 32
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

bool LineFields::splitFurther(std::uint32_t wanted) {
  const char* read = next_;
  const unsigned char* byteClass = table_.byteClass;
  StopVectors& scan = scan_;
  for (;;) {
    if (runs_) {
      const char* from = read;
      while (byteClass[static_cast<unsigned char>(*read)] == DELIMITER) ++read;
      if (byteClass[static_cast<unsigned char>(*read)] == TEXT_END) {
        stop_ = read;
        break;
      }
      if (read != from && count_ > 0) evenlySpaced_ = false;
    }
    if (count_ == capacity_ && !grow()) {
      next_ = read;
      return false;
    }
    const char* start = read;
    read = scan.findStop(read, loadEnd_);
    fields_[count_++] = {start, static_cast<std::size_t>(read - start)};
    if (read == start) hasEmptyField_ = true;
    if (byteClass[static_cast<unsigned char>(*read)] == TEXT_END) {
      stop_ = read;
      break;
    }
    if (limit_ != 0 && count_ > limit_) {
      // The last field runs on to the end of the text.
      const char* end = endScan_.findStop(read, loadEnd_);
      fields_[count_ - 1].size = static_cast<std::size_t>(end - start);
      if (end == start) hasEmptyField_ = true;
      stop_ = end;
      break;
    }
    if (*read != separator_) evenlySpaced_ = false;
    ++read;
    if (count_ >= wanted) {
      next_ = read;
      return true;
    }
  }
  next_ = nullptr;
  return true;
}

}  // namespace fields_internal
