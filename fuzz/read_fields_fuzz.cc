// readFields over any byte stream, from an in-memory file or a pipe, in binary or text
// mode, with tiny and odd line and slot increments. Each record must be the line's own
// split (makeFields of a copy of the line, without its carriage returns in text mode),
// every line read exactly once, the end reported as end (errno 0), in text mode at the
// first byte 26; and returning to a position taken before a line must read that line
// again.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "fuzz/fuzz_support.h"
#include "platform/input_stream.h"

namespace {

struct Expected {
  std::int64_t position;  // where the line starts
  std::uint32_t hadNewline;
  std::vector<std::string> fields;
};

// The split of one line as read: its text ends at its first NUL, the line at its LF.
Expected splitCopy(const std::string& line, std::int64_t position, const char* delimiters,
                   unsigned char flags, std::uint32_t limit) {
  Expected expected{position, 0, {}};
  std::string text = line;
  if (!text.empty() && text.back() == '\n') {
    expected.hadNewline = 1;
    text.pop_back();
  }
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  FieldRecord* record = makeFields(copy, 1, delimiters, flags, limit);
  FUZZ_CHECK(record != nullptr);
  for (std::uint32_t i = 0; i < record->count; ++i) expected.fields.push_back(record->fields[i]);
  freeFields(record);
  return expected;
}

void checkRecord(const FieldRecord* record, const Expected& expected) {
  FUZZ_CHECK(record != nullptr);
  FUZZ_CHECK(static_cast<std::uint32_t>(record->hadNewline) == expected.hadNewline);
  FUZZ_CHECK(record->count == expected.fields.size());
  for (std::uint32_t i = 0; i < record->count; ++i) {
    FUZZ_CHECK(record->fields[i] == expected.fields[i]);
  }
  FUZZ_CHECK(record->fields[record->count] == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const unsigned char flags = input.takeByte();
  const std::uint32_t limits[] = {0, 0, 0, 1, 2, 7};
  const std::uint32_t limit = input.pick(limits);
  const std::uint32_t lineIncrements[] = {0, 1, 2, 3, 5, 7, 16, 100, 16384};
  const std::uint32_t slotIncrements[] = {0, 1, 2, 3, 7, 20};
  const std::uint8_t source = input.takeByte();
  std::string delimiters = input.takeString(3);
  delimiters = delimiters.substr(0, delimiters.find('\0'));
  std::vector<std::uint8_t> returns;  // which lines to read again at the end
  for (int i = 0; i < 3; ++i) returns.push_back(input.takeByte());
  const std::uint32_t lineIncrement = input.pick(lineIncrements);
  fieldSlotIncrement = input.pick(slotIncrements);
  const platform::StreamMode mode =
      input.takeByte() & 1 ? platform::StreamMode::TEXT : platform::StreamMode::BINARY;
  std::string content = input.takeRest();

  // A long first line puts the fuzzed lines across the end of the stream's first
  // buffer, at an offset the input chooses. It is read in large steps, as growing a
  // line in tiny steps costs time that grows with the square of its length.
  const bool fromPipe = source & 1;
  const bool padded = !fromPipe && (source & 6) == 6;
  if (padded) {
    // One field, in a byte the delimiter set does not hold: growing the field array in
    // tiny steps costs time that grows with the square of the number of fields too.
    const std::string candidates = "pqxy";
    const char filler = candidates[candidates.find_first_not_of(delimiters)];
    content = std::string(platform::InputStream::kBufferSize - 1 - (source >> 3), filler) +
              "\n" + content;
  }

  // Whatever fits in a pipe at once; the rest of the input is dropped.
  if (fromPipe && content.size() > 60000) content.resize(60000);

  // The lines as the stream delivers them, each with the position where it starts.
  const bool text = mode == platform::StreamMode::TEXT;
  const std::string readable = text ? content.substr(0, content.find('\x1a')) : content;
  std::vector<Expected> lines;
  for (std::size_t start = 0; start < readable.size();) {
    std::size_t end = readable.find('\n', start);
    end = end == std::string::npos ? readable.size() : end + 1;
    std::string line = readable.substr(start, end - start);
    if (text) std::erase(line, '\r');
    // Carriage returns alone after the last line feed make no line.
    if (!line.empty()) {
      lines.push_back(splitCopy(line, static_cast<std::int64_t>(start), delimiters.c_str(),
                                flags, limit));
    }
    start = end;
  }

  int fd;
  if (fromPipe) {
    int ends[2];
    if (::pipe(ends) != 0) return 0;
    FUZZ_CHECK(::write(ends[1], content.data(), content.size()) ==
               static_cast<ssize_t>(content.size()));
    ::close(ends[1]);
    fd = ends[0];
  } else {
    fd = makeMemoryFile(content);
    if (fd < 0) return 0;
  }

  {
    platform::InputStream stream(fd, mode);
    for (const Expected& expected : lines) {
      fieldLineIncrement = padded && expected.position == 0 ? 16384 : lineIncrement;
      std::int64_t position;
      if (!fromPipe) {
        FUZZ_CHECK(stream.tell(&position));
        FUZZ_CHECK(position == expected.position);
      }
      FieldRecordPtr record(readFields(&stream, delimiters.c_str(), flags, limit));
      checkRecord(record.get(), expected);
    }
    for (int i = 0; i < 2; ++i) {
      errno = EINVAL;
      FUZZ_CHECK(readFields(&stream, delimiters.c_str(), flags, limit) == nullptr);
      FUZZ_CHECK(errno == 0);
    }
    if (!fromPipe && !lines.empty()) {
      for (std::uint8_t choice : returns) {
        std::size_t first = choice % lines.size();
        if (padded && first == 0) continue;
        FUZZ_CHECK(stream.seek(lines[first].position));
        // Two lines from there, or what is left of the file.
        for (std::size_t i = first; i < lines.size() && i < first + 2; ++i) {
          FieldRecordPtr record(readFields(&stream, delimiters.c_str(), flags, limit));
          checkRecord(record.get(), lines[i]);
        }
      }
    }
  }
  ::close(fd);
  return 0;
}
