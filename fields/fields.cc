// Reading, splitting, writing and releasing field records.
#include "fields/fields.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fields/field_scan.h"
#include "fields/quoted.h"
#include "fields/record_block.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

// Under AddressSanitizer the blocks and lines the recycler keeps are poisoned until they
// are taken again, so that a use of a released record is caught as it would be after
// free().
#if defined(__SANITIZE_ADDRESS__)
#define FIELDS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIELDS_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef FIELDS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

std::uint32_t fieldLineIncrement = 512;
std::uint32_t fieldSlotIncrement = 20;

namespace {

using fields_internal::DELIMITER;
using fields_internal::DelimiterTable;
using fields_internal::FieldScan;
using fields_internal::RecordBlock;

constexpr unsigned char kQuotedScanFlags = FIELD_SINGLE_QUOTES | FIELD_BACK_QUOTES |
                                           FIELD_DOUBLE_QUOTES | FIELD_SHELL_QUOTES |
                                           FIELD_BACKSLASH;
constexpr unsigned char kQuoteKinds =
    FIELD_SINGLE_QUOTES | FIELD_BACK_QUOTES | FIELD_DOUBLE_QUOTES;

// The settings as the library applies them: below the useful range they act as the
// smallest useful value.
std::size_t slotIncrement() { return fieldSlotIncrement == 0 ? 1 : fieldSlotIncrement; }
std::size_t lineIncrement() { return fieldLineIncrement < 2 ? 2 : fieldLineIncrement; }

// --- Records and their recycling -----------------------------------------------------

RecordBlock* blockFor(FieldRecord* record) {
  // `record` is the first member of a standard-layout block.
  return reinterpret_cast<RecordBlock*>(record);
}

// Bytes of a field array of `slots` entries, 0 when that overflows.
std::size_t slotBytes(std::size_t slots) {
  return slots <= SIZE_MAX / sizeof(char*) ? slots * sizeof(char*) : 0;
}

// Poisons a block the recycler keeps, and its slot array, for AddressSanitizer, or
// unpoisons them when the block is taken again. The two pointers to what it keeps, its
// slot array and the next kept block, stay readable: LeakSanitizer ignores pointers in
// poisoned memory, and would report what they point to as leaked.
void markKept(RecordBlock* block, bool kept) {
  char* start = reinterpret_cast<char*>(block);
  char* slots = reinterpret_cast<char*>(&block->record.fields);
  char* next = reinterpret_cast<char*>(&block->nextFree);
  char* end = start + sizeof(RecordBlock);
  const struct {
    char* from;
    char* to;
  } parts[] = {
      {start, slots}, {slots + sizeof(char**), next}, {next + sizeof(RecordBlock*), end}};
  if (kept) {
    // The array first: its size is in the block.
    ASAN_POISON_MEMORY_REGION(block->record.fields, slotBytes(block->slotCapacity));
    for (const auto& part : parts)
      ASAN_POISON_MEMORY_REGION(part.from, part.to - part.from);
  } else {
    for (const auto& part : parts)
      ASAN_UNPOISON_MEMORY_REGION(part.from, part.to - part.from);
    ASAN_UNPOISON_MEMORY_REGION(block->record.fields, slotBytes(block->slotCapacity));
  }
}

// Released records and line buffers, kept for the next lines so that reading line
// after line costs no heap traffic. Few and small, so memory stays bounded. The
// recycler is a plain per-thread value without a destructor: a thread-local object
// with one would make the C library allocate at its first use to register it, and a
// failure there ends the process. What a thread keeps when it ends stays allocated.
// What it keeps is poisoned for AddressSanitizer until it is taken again.
struct Recycler {
  static constexpr int kMaxBlocks = 4;
  static constexpr int kMaxLines = 4;
  static constexpr std::size_t kLargestSlotArray = 4096;
  static constexpr std::size_t kLargestLine = std::size_t{1} << 18;

  RecordBlock* blocks;
  int blockCount;
  char* lines[kMaxLines];
  std::size_t lineCapacity[kMaxLines];
  int lineCount;

  // A block whose record has no line and possibly a slot array, or null.
  RecordBlock* takeBlock() {
    if (blocks != nullptr) {
      RecordBlock* block = blocks;
      markKept(block, false);
      blocks = block->nextFree;
      --blockCount;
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
    if (blockCount >= kMaxBlocks) {
      std::free(block->record.fields);
      std::free(block);
      return;
    }
    block->nextFree = blocks;
    blocks = block;
    ++blockCount;
    markKept(block, true);
  }

  // A line buffer of at least `minimum` bytes, or null; `*capacity` gets its size.
  char* takeLine(std::size_t minimum, std::size_t* capacity) {
    for (int i = lineCount - 1; i >= 0; --i) {
      if (lineCapacity[i] >= minimum) {
        char* line = lines[i];
        *capacity = lineCapacity[i];
        ASAN_UNPOISON_MEMORY_REGION(line, *capacity);
        --lineCount;
        lines[i] = lines[lineCount];
        lineCapacity[i] = lineCapacity[lineCount];
        return line;
      }
    }
    return nullptr;
  }

  void giveLine(char* line, std::size_t capacity) {
    if (capacity != 0 && capacity <= kLargestLine && lineCount < kMaxLines) {
      lines[lineCount] = line;
      lineCapacity[lineCount] = capacity;
      ++lineCount;
      ASAN_POISON_MEMORY_REGION(line, capacity);
      return;
    }
    std::free(line);
  }
};

static_assert(std::is_trivially_destructible_v<Recycler>);
constinit thread_local Recycler recycler{};

// --- The split, one step each ---------------------------------------------------------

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

// Takes a block for a new record of `text`, with no fields yet.
RecordBlock* takeRecord(char* text, int ownsText, std::size_t lineCapacity) {
  RecordBlock* block = recycler.takeBlock();
  if (block == nullptr) return nullptr;
  FieldRecord* record = &block->record;
  record->count = 0;
  record->hadNewline = 0;
  record->lineBuffer = ownsText ? text : nullptr;
  block->lineCapacity = ownsText ? lineCapacity : 0;
  return block;
}

// Ends the text of a line of `length` bytes: removes its final line feed and, unless
// FIELD_NO_SHRINK asks otherwise, shrinks an owned text's block to the text. Sets how
// far a vector load may read. Returns the text, which may have moved, or null when
// the shrinking failed.
char* endText(RecordBlock* block, char* text, std::size_t length, unsigned char flags) {
  FieldRecord* record = &block->record;
  if (length > 0 && text[length - 1] == '\n') {
    text[--length] = '\0';
    record->hadNewline = 1;
  }
  if (record->lineBuffer != nullptr && !(flags & FIELD_NO_SHRINK)) {
    // Nothing past the first NUL is ever read, so the block can end there.
    std::size_t used = strnlen(text, length);
    char* shrunk = static_cast<char*>(std::realloc(text, used + 1));
    if (shrunk == nullptr) return nullptr;
    text = record->lineBuffer = shrunk;
    block->lineCapacity = used + 1;
  }
  // A known block size covers the text and its NUL; a text shrunk at an inner NUL ends
  // before `length`.
  block->loadEnd =
      block->lineCapacity != 0 ? text + block->lineCapacity : text + length + 1;
  return text;
}

// Gives the array `slots` entries, keeping the fields it holds.
bool resizeSlots(RecordBlock* block, std::size_t slots) {
  std::size_t bytes = slotBytes(slots);
  if (bytes == 0) return false;
  auto* grown = static_cast<char**>(std::realloc(block->record.fields, bytes));
  if (grown == nullptr) return false;
  block->record.fields = grown;
  block->slotCapacity = slots;
  return true;
}

// Makes sure the array has the slots a new split starts with: fieldSlotIncrement, or
// fewer when a small limit needs fewer. A recycled array may be larger; all of it is
// used. Returns the slot count.
std::size_t reserveSlots(RecordBlock* block, std::uint32_t limit) {
  std::size_t increment = slotIncrement();
  std::size_t slots =
      (limit != 0 && limit < increment) ? std::size_t{limit} + 2 : increment;
  if (block->slotCapacity < slots) {
    std::free(block->record.fields);
    block->record.fields = nullptr;
    block->slotCapacity = 0;
    if (!resizeSlots(block, slots)) return 0;
  }
  return block->slotCapacity;
}

// Closes the array of a split that has `count` fields: makes room for the null entry
// and sets it. Returns false, with the last field given up for the null entry, when
// the array could not grow (`grew` false: it failed already).
bool closeFields(RecordBlock* block, std::uint32_t count, bool grew) {
  FieldRecord* record = &block->record;
  if (grew && count == block->slotCapacity)
    grew = resizeSlots(block, count + std::size_t{1});
  if (!grew) count = static_cast<std::uint32_t>(block->slotCapacity - 1);
  record->fields[count] = nullptr;
  record->count = count;
  return grew;
}

// Adds `fieldSlotIncrement` slots to a full array.
bool growSlots(RecordBlock* block) {
  return resizeSlots(block, block->slotCapacity + slotIncrement());
}

// The split with the plain scan: fields end at delimiters, found by the field scan,
// and a NUL is written over each delimiter that ends a field. Returns false when the
// array could not grow; the fields split so far stay.
bool plainFields(RecordBlock* block, char* text, unsigned char flags, std::uint32_t limit,
                 const DelimiterTable& table) {
  FieldScan scan(table, fields_internal::activeScanKind);
  scan.start(text, block->loadEnd, (flags & FIELD_RUNS) != 0, limit);
  std::uint32_t count = 0;
  FieldSpan found[256];
  while (!scan.finished()) {
    const std::uint32_t n = scan.split(found, 256);
    for (std::uint32_t i = 0; i < n; ++i) {
      char* start = const_cast<char*>(found[i].text);
      block->record.fields[count++] = start;
      // The text ends in a NUL; a field ends at its delimiter, or at the end of the
      // text when it is the last.
      if (start[found[i].size] == '\0') break;
      start[found[i].size] = '\0';
      if (count == block->slotCapacity && !growSlots(block)) {
        return closeFields(block, count, false);
      }
    }
  }
  return closeFields(block, count, true);
}

// The split with the quoted scan, field by field: the loop of plainFields, where each
// field's text is compacted in place and a limit's last field takes the rest of the
// line behind its compacted text.
bool quotedFields(RecordBlock* block, char* read, unsigned char flags,
                  std::uint32_t limit, const DelimiterTable& table) {
  const unsigned char* byteClass = table.byteClass;
  const bool runs = (flags & FIELD_RUNS) != 0;
  std::uint32_t count = 0;
  bool grew = true;
  for (;;) {
    if (runs) {
      while (byteClass[static_cast<unsigned char>(*read)] == DELIMITER) ++read;
      if (*read == '\0') break;
    }
    char* start = read;
    char* textEnd;
    read = fields_internal::scanQuotedField(read, table, flags, &textEnd);
    block->record.fields[count++] = start;
    if (*read == '\0') {
      *textEnd = '\0';
      break;
    }
    if (limit != 0 && count > limit) {
      // The rest of the line moves up behind the compacted text, so no stale bytes
      // stay in between.
      if (textEnd != read) std::memmove(textEnd, read, std::strlen(read) + 1);
      break;
    }
    *textEnd = '\0';
    ++read;
    if (count == block->slotCapacity && !(grew = growSlots(block))) break;
  }
  return closeFields(block, count, grew);
}

// makeFields over a text whose length is known, so that a line holding a NUL byte is
// still recognised by its final line feed. `lineCapacity` is the size of an owned
// text's block when known, else 0.
FieldRecord* splitLine(char* text, std::size_t length, int ownsText,
                       std::size_t lineCapacity, const char* delimiters,
                       unsigned char flags, std::uint32_t limit) {
  char* owned = ownsText ? text : nullptr;
  RecordBlock* block = takeRecord(text, ownsText, lineCapacity);
  if (block == nullptr) return fail(nullptr, owned);
  text = endText(block, text, length, flags);
  if (text == nullptr) return fail(block, owned);
  owned = block->record.lineBuffer;
  if ((flags & FIELD_SHELL_QUOTES) && !(flags & kQuoteKinds)) flags |= kQuoteKinds;
  if (reserveSlots(block, limit) == 0) return fail(block, owned);
  const DelimiterTable& table = fields_internal::delimiterTableFor(delimiters);
  bool split = (flags & kQuotedScanFlags) != 0
                   ? quotedFields(block, text, flags, limit, table)
                   : plainFields(block, text, flags, limit, table);
  if (!split) return fail(block, owned);
  return &block->record;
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
  RecordBlock* block = blockFor(record);
  if (record->lineBuffer != nullptr)
    recycler.giveLine(record->lineBuffer, block->lineCapacity);
  record->lineBuffer = nullptr;
  recycler.giveBlock(block);
}
