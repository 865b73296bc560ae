// Reading, splitting, writing and releasing field records.
#include "fields/fields.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "fields/split.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

std::uint32_t fieldLineIncrement = 512;
std::uint32_t fieldSlotIncrement = 20;

namespace fields_internal {

DelimiterTable::DelimiterTable(const char* delimiters) {
  std::memset(byteClass, ORDINARY, sizeof byteClass);
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters);
       *d != 0; ++d) {
    byteClass[*d] = DELIMITER;
  }
  byteClass[0] = TEXT_END;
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

FieldRecord* fail(FieldRecord* record, char* ownedText) {
  if (record != nullptr) {
    std::free(record->fields);
    std::free(record);
  }
  std::free(ownedText);
  errno = ENOMEM;
  return nullptr;
}

// makeFields over a text whose length is known, so that a line holding a NUL byte is
// still recognised by its final line feed.
FieldRecord* splitLine(char* text, std::size_t length, int ownsText,
                       const char* delimiters, unsigned char flags, std::uint32_t limit) {
  char* owned = ownsText ? text : nullptr;
  auto* record = static_cast<FieldRecord*>(std::malloc(sizeof(FieldRecord)));
  if (record == nullptr) return fail(nullptr, owned);
  record->count = 0;
  record->hadNewline = 0;
  record->lineBuffer = owned;
  record->fields = nullptr;

  if (length > 0 && text[length - 1] == '\n') {
    text[--length] = '\0';
    record->hadNewline = 1;
  }
  if (ownsText && !(flags & FIELD_NO_SHRINK)) {
    // Nothing past the first NUL is ever read, so the block can end there.
    std::size_t used = strnlen(text, length);
    char* shrunk = static_cast<char*>(std::realloc(text, used + 1));
    if (shrunk == nullptr) return fail(record, owned);
    text = owned = record->lineBuffer = shrunk;
  }

  std::size_t increment = slotIncrement();
  std::size_t slots = (limit != 0 && limit < increment) ? std::size_t{limit} + 2 : increment;
  record->fields = static_cast<char**>(std::malloc(slots * sizeof(char*)));
  if (record->fields == nullptr) return fail(record, owned);

  if ((flags & FIELD_SHELL_QUOTES) && !(flags & kQuoteKinds)) flags |= kQuoteKinds;
  const bool quoted = (flags & kQuotedScanFlags) != 0;
  const bool runs = (flags & FIELD_RUNS) != 0;
  const DelimiterTable table(delimiters);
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
      if (grown == nullptr) return fail(record, owned);
      record->fields = grown;
    }
  }
  if (count == slots) {
    auto* grown =
        static_cast<char**>(std::realloc(record->fields, (slots + 1) * sizeof(char*)));
    if (grown == nullptr) return fail(record, owned);
    record->fields = grown;
  }
  record->fields[count] = nullptr;
  record->count = count;
  return record;
}

}  // namespace

FieldRecord* makeFields(char* text, int ownsText, const char* delimiters,
                        unsigned char flags, std::uint32_t limit) {
  return splitLine(text, std::strlen(text), ownsText, delimiters, flags, limit);
}

FieldRecord* readFields(platform::InputStream* stream, const char* delimiters,
                        unsigned char flags, std::uint32_t limit) {
  std::size_t capacity = lineIncrement();
  char* buffer = static_cast<char*>(std::malloc(capacity));
  if (buffer == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::size_t length = 0;
  for (;;) {
    std::size_t got = stream->readLine(buffer + length, capacity - length);
    if (got == 0) break;
    length += got;
    if (buffer[length - 1] == '\n') break;
    std::size_t step = lineIncrement();
    if (capacity > SIZE_MAX - step) {
      std::free(buffer);
      errno = ENOMEM;
      return nullptr;
    }
    capacity += step;
    char* grown = static_cast<char*>(std::realloc(buffer, capacity));
    if (grown == nullptr) {
      std::free(buffer);
      errno = ENOMEM;
      return nullptr;
    }
    buffer = grown;
  }
  if (length == 0) {
    std::free(buffer);
    errno = stream->error();
    return nullptr;
  }
  return splitLine(buffer, length, 1, delimiters, flags, limit);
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
  std::free(record->lineBuffer);
  std::free(record->fields);
  std::free(record);
}
