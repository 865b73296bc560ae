// Reading, splitting, writing and releasing field records.
#include "fields/fields.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fields/split.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

std::uint32_t fieldLineIncrement = 512;
std::uint32_t fieldSlotIncrement = 20;

namespace fields_internal {

void DelimiterTable::build(const char* delimiters) {
  std::memset(byteClass, ORDINARY, sizeof byteClass);
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters);
       *d != 0; ++d) {
    byteClass[*d] = DELIMITER;
  }
  byteClass[0] = TEXT_END;
}

namespace {

struct DelimiterCache {
  static constexpr std::size_t kLongestKept = 31;
  char set[kLongestKept + 1];  // the set the table was built for; empty before the first
  bool valid;
  DelimiterTable table;
};

}  // namespace

const DelimiterTable& delimiterTableFor(const char* delimiters) {
  thread_local DelimiterCache cache;
  std::size_t i = 0;
  if (cache.valid) {
    while (i <= DelimiterCache::kLongestKept && cache.set[i] == delimiters[i] &&
           delimiters[i] != '\0') {
      ++i;
    }
    if (i <= DelimiterCache::kLongestKept && cache.set[i] == delimiters[i]) return cache.table;
  }
  cache.table.build(delimiters);
  std::size_t length = std::strlen(delimiters);
  cache.valid = length <= DelimiterCache::kLongestKept;
  if (cache.valid) std::memcpy(cache.set, delimiters, length + 1);
  return cache.table;
}

}  // namespace fields_internal

namespace {

using fields_internal::DelimiterTable;
using fields_internal::ORDINARY;
using fields_internal::DELIMITER;

constexpr unsigned char kQuotedScanFlags = FIELD_SINGLE_QUOTES | FIELD_BACK_QUOTES |
                                           FIELD_DOUBLE_QUOTES | FIELD_SHELL_QUOTES |
                                           FIELD_BACKSLASH;
constexpr unsigned char kQuoteKinds =
    FIELD_SINGLE_QUOTES | FIELD_BACK_QUOTES | FIELD_DOUBLE_QUOTES;

// The settings as the library applies them: below the useful range they act as the
// smallest useful value.
std::size_t slotIncrement() { return fieldSlotIncrement == 0 ? 1 : fieldSlotIncrement; }
std::size_t lineIncrement() { return fieldLineIncrement < 2 ? 2 : fieldLineIncrement; }

// A record and what the library keeps beside it; callers see only `record`.
struct RecordBlock {
  FieldRecord record;
  std::size_t slotCapacity;  // entries allocated in record.fields
  std::size_t lineCapacity;  // bytes of record.lineBuffer, 0 when not known
  RecordBlock* nextFree;
};

RecordBlock* blockOf(FieldRecord* record) {
  // `record` is the first member of a standard-layout block.
  return reinterpret_cast<RecordBlock*>(record);
}

// Released records and line buffers, kept for the next lines so that reading line
// after line costs no heap traffic. Few and small, so memory stays bounded.
// It has no destructor: a thread-local object with one makes the C library allocate
// when it is first used, and abort the program if that fails. What a thread keeps is
// left to the end of the process.
class Recycler {
 public:
#ifdef MATCHUP_SANITIZED
  // Nothing is kept, so that AddressSanitizer sees every use of a released record.
  static constexpr int kMaxBlocks = 0;
  static constexpr int kMaxLines = 0;
#else
  static constexpr int kMaxBlocks = 4;
  static constexpr int kMaxLines = 4;
#endif
  static constexpr std::size_t kLargestSlotArray = 4096;
  static constexpr std::size_t kLargestLine = std::size_t{1} << 18;

  // A block whose record has no line and possibly a slot array, or null.
  RecordBlock* takeBlock() {
    if (blocks_ != nullptr) {
      RecordBlock* block = blocks_;
      blocks_ = block->nextFree;
      --blockCount_;
      return block;
    }
    auto* block = static_cast<RecordBlock*>(std::malloc(sizeof(RecordBlock)));
    if (block != nullptr) {
      block->record.fields = nullptr;
      block->slotCapacity = 0;
    }
    return block;
  }

  void giveBlock(RecordBlock* block) {
    if (block->slotCapacity > kLargestSlotArray) {
      std::free(block->record.fields);
      block->record.fields = nullptr;
      block->slotCapacity = 0;
    }
    if (blockCount_ == kMaxBlocks) {
      std::free(block->record.fields);
      std::free(block);
      return;
    }
    block->nextFree = blocks_;
    blocks_ = block;
    ++blockCount_;
  }

  // A line buffer of at least `minimum` bytes, or null; `*capacity` gets its size.
  char* takeLine(std::size_t minimum, std::size_t* capacity) {
    for (int i = lineCount_ - 1; i >= 0; --i) {
      if (lineCapacity_[i] >= minimum) {
        char* line = lines_[i];
        *capacity = lineCapacity_[i];
        --lineCount_;
        lines_[i] = lines_[lineCount_];
        lineCapacity_[i] = lineCapacity_[lineCount_];
        return line;
      }
    }
    return nullptr;
  }

  void giveLine(char* line, std::size_t capacity) {
    if constexpr (kMaxLines > 0) {
      if (capacity != 0 && capacity <= kLargestLine && lineCount_ < kMaxLines) {
        lines_[lineCount_] = line;
        lineCapacity_[lineCount_] = capacity;
        ++lineCount_;
        return;
      }
    }
    std::free(line);
  }

 private:
  RecordBlock* blocks_ = nullptr;
  int blockCount_ = 0;
  char* lines_[kMaxLines + 1] = {};
  std::size_t lineCapacity_[kMaxLines + 1] = {};
  int lineCount_ = 0;
};

thread_local Recycler recycler;
static_assert(std::is_trivially_destructible_v<Recycler>);

// Releases a record that failed during its split, and the text it was handed.
FieldRecord* fail(RecordBlock* block, char* ownedText) {
  if (block != nullptr) {
    block->record.lineBuffer = nullptr;
    recycler.giveBlock(block);
  }
  std::free(ownedText);
  errno = ENOMEM;
  return nullptr;
}

// makeFields over a text whose length is known, so that a line holding a NUL byte is
// still recognised by its final line feed. `lineCapacity` is the size of an owned
// text's block when known, else 0.
FieldRecord* splitLine(char* text, std::size_t length, int ownsText, std::size_t lineCapacity,
                       const char* delimiters, unsigned char flags, std::uint32_t limit) {
  char* owned = ownsText ? text : nullptr;
  RecordBlock* block = recycler.takeBlock();
  if (block == nullptr) return fail(nullptr, owned);
  FieldRecord* record = &block->record;
  record->count = 0;
  record->hadNewline = 0;
  record->lineBuffer = owned;
  block->lineCapacity = ownsText ? lineCapacity : 0;

  if (length > 0 && text[length - 1] == '\n') {
    text[--length] = '\0';
    record->hadNewline = 1;
  }
  if (ownsText && !(flags & FIELD_NO_SHRINK)) {
    // Nothing past the first NUL is ever read, so the block can end there.
    std::size_t used = strnlen(text, length);
    char* shrunk = static_cast<char*>(std::realloc(text, used + 1));
    if (shrunk == nullptr) return fail(block, owned);
    text = owned = record->lineBuffer = shrunk;
    block->lineCapacity = used + 1;
  }

  std::size_t increment = slotIncrement();
  std::size_t slots = (limit != 0 && limit < increment) ? std::size_t{limit} + 2 : increment;
  if (block->slotCapacity < slots) {
    std::free(record->fields);
    block->slotCapacity = 0;
    record->fields = static_cast<char**>(std::malloc(slots * sizeof(char*)));
    if (record->fields == nullptr) return fail(block, owned);
    block->slotCapacity = slots;
  }
  // A recycled array may be larger than asked for; all of it can be used.
  slots = block->slotCapacity;

  if ((flags & FIELD_SHELL_QUOTES) && !(flags & kQuoteKinds)) flags |= kQuoteKinds;
  const bool quoted = (flags & kQuotedScanFlags) != 0;
  const bool runs = (flags & FIELD_RUNS) != 0;
  const DelimiterTable& table = fields_internal::delimiterTableFor(delimiters);
  const unsigned char* byteClass = table.byteClass;

  char* read = text;
  std::uint32_t count = 0;
  for (;;) {
    if (runs) {
      while (byteClass[static_cast<unsigned char>(*read)] == DELIMITER) ++read;
      if (*read == '\0') break;
    }
    record->fields[count] = read;
    char* textEnd;
    if (quoted) {
      read = fields_internal::scanQuotedField(read, table, flags, &textEnd);
    } else {
      while (byteClass[static_cast<unsigned char>(*read)] == ORDINARY) ++read;
      textEnd = read;
    }
    ++count;
    if (*read == '\0') {
      *textEnd = '\0';
      break;
    }
    if (limit != 0 && count > limit) {
      // The last field runs on to the end of the line. Where its text was compacted,
      // the rest of the line moves up behind it, so no stale bytes stay in between.
      if (textEnd != read) std::memmove(textEnd, read, std::strlen(read) + 1);
      break;
    }
    *textEnd = '\0';
    ++read;
    if (count == slots) {
      slots += slotIncrement();
      auto* grown = static_cast<char**>(std::realloc(record->fields, slots * sizeof(char*)));
      if (grown == nullptr) return fail(block, owned);
      record->fields = grown;
      block->slotCapacity = slots;
    }
  }
  if (count == slots) {
    auto* grown =
        static_cast<char**>(std::realloc(record->fields, (slots + 1) * sizeof(char*)));
    if (grown == nullptr) return fail(block, owned);
    record->fields = grown;
    block->slotCapacity = slots + 1;
  }
  record->fields[count] = nullptr;
  record->count = count;
  return record;
}

}  // namespace

FieldRecord* makeFields(char* text, int ownsText, const char* delimiters,
                        unsigned char flags, std::uint32_t limit) {
  return splitLine(text, std::strlen(text), ownsText, 0, delimiters, flags, limit);
}

FieldRecord* readFields(platform::InputStream* stream, const char* delimiters,
                        unsigned char flags, std::uint32_t limit) {
  std::size_t capacity;
  char* buffer = recycler.takeLine(lineIncrement(), &capacity);
  if (buffer == nullptr) {
    capacity = lineIncrement();
    buffer = static_cast<char*>(std::malloc(capacity));
    if (buffer == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
  }
  std::size_t length = 0;
  for (;;) {
    std::size_t got = stream->readLine(buffer + length, capacity - length);
    if (got == 0) break;
    length += got;
    if (buffer[length - 1] == '\n') break;
    std::size_t step = lineIncrement();
    char* grown = capacity <= SIZE_MAX - step
                      ? static_cast<char*>(std::realloc(buffer, capacity + step))
                      : nullptr;
    if (grown == nullptr) {
      std::free(buffer);
      errno = ENOMEM;
      return nullptr;
    }
    buffer = grown;
    capacity += step;
  }
  if (length == 0) {
    recycler.giveLine(buffer, capacity);
    errno = stream->error();
    return nullptr;
  }
  return splitLine(buffer, length, 1, capacity, delimiters, flags, limit);
}

int writeFields(platform::OutputStream* stream, const FieldRecord* record,
                char separator) {
  for (std::uint32_t i = 0; i < record->count; ++i) {
    if (i > 0) stream->put(separator);
    stream->write(record->fields[i]);
  }
  if (record->hadNewline) stream->endLine();
  return stream->failed() ? 1 : 0;
}

void freeFields(FieldRecord* record) {
  if (record == nullptr) return;
  RecordBlock* block = blockOf(record);
  if (record->lineBuffer != nullptr) recycler.giveLine(record->lineBuffer, block->lineCapacity);
  record->lineBuffer = nullptr;
  recycler.giveBlock(block);
}
