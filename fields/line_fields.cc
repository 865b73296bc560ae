#include "fields/line_fields.h"

#include <cstdlib>
#include <cstring>

#include "fields/fields.h"
#include "fields/stop_scan.h"

namespace fields_internal {

LineFields::LineFields(const char* delimiters, unsigned char flags, std::uint32_t limit)
    : runs_((flags & FIELD_RUNS) != 0), limit_(limit) {
  table_.build(delimiters, true);
}

LineFields::~LineFields() { std::free(fields_); }

void LineFields::start(const platform::LineView& line) {
  hadNewline_ = line.size > 0 && line.text[line.size - 1] == '\n';
  lineEnd_ = line.text + line.size - (hadNewline_ ? 1 : 0);
  loadEnd_ = line.loadEnd;
  next_ = line.text;
  count_ = 0;
}

bool LineFields::grow() {
  std::uint32_t wanted = capacity_ == 0 ? 32 : capacity_ <= UINT32_MAX / 2 ? 2 * capacity_ : 0;
  auto* grown = wanted != 0 ? static_cast<FieldSpan*>(
                                  std::realloc(fields_, sizeof(FieldSpan) * std::size_t{wanted}))
                            : nullptr;
  if (grown == nullptr) return false;
  fields_ = grown;
  capacity_ = wanted;
  return true;
}

bool LineFields::splitTo(std::uint32_t wanted) {
  const char* read = next_;
  if (read == nullptr || count_ >= wanted) return true;
  const unsigned char* byteClass = table_.byteClass;
  StopVectors scan(table_, activeScanKind);
  for (;;) {
    if (runs_) {
      while (byteClass[static_cast<unsigned char>(*read)] == DELIMITER) ++read;
      if (byteClass[static_cast<unsigned char>(*read)] == TEXT_END) break;
    }
    if (count_ == capacity_ && !grow()) {
      next_ = read;
      return false;
    }
    const char* start = read;
    read = scan.findStop(read, loadEnd_);
    fields_[count_++] = {start, static_cast<std::size_t>(read - start)};
    if (byteClass[static_cast<unsigned char>(*read)] == TEXT_END) break;
    if (limit_ != 0 && count_ > limit_) {
      // The last field runs on to the end of the text.
      const void* nul = std::memchr(read, '\0', static_cast<std::size_t>(lineEnd_ - read));
      const char* end = nul != nullptr ? static_cast<const char*>(nul) : lineEnd_;
      fields_[count_ - 1].size = static_cast<std::size_t>(end - start);
      break;
    }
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
