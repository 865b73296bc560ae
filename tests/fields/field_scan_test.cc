// The field scan at the edges its 16-, 32- and 64-byte steps create: line feeds and
// delimiter runs on each side of a step, lines that end near the last loadable byte or
// across the input buffer's edge, NUL bytes and bytes of 128 and more next to
// delimiters. Each case is split by every scan kind, with runs and without, with and
// without a limit, at several delimiter sets, through the scan itself, makeFields,
// LineFields and readFields, against the plain model of makeFields.
#include "fields/field_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "fields/line_fields.h"
#include "platform/descriptor.h"
#include "platform/input_stream.h"
#include "tests/models/split_model.h"
#include "tests/support/scan_kind_guard.h"
#include "tests/support/temp_dir.h"

namespace {

using fields_internal::ScanKind;

// `size` bytes of words, their letters including bytes of 128 and more, one blank
// apart.
std::string words(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    if (!text.empty()) text += ' ';
    text += std::string(1 + i % 5, "ab\x80z\xff"[i % 5]);
  }
  text.resize(size);
  return text;
}

struct Case {
  std::string name;
  std::string line;  // blanks and tabs stand for the first and second delimiter of a set
};

std::vector<Case> edgeCases() {
  std::vector<Case> cases;
  for (std::size_t at : {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129}) {
    const std::string n = std::to_string(at);
    cases.push_back({"LineFeedAt" + n, words(at) + "\n"});
    cases.push_back({"DelimiterBeforeLineFeedAt" + n, words(at - 1) + " \n"});
    cases.push_back({"FieldEndsAt" + n, std::string(at, 'x') + " y\n"});
    cases.push_back({"NoLineFeedEndsAt" + n, words(at)});
  }
  for (std::size_t step : {16, 32, 64, 128}) {
    const std::string n = std::to_string(step);
    cases.push_back({"RunAcross" + n, std::string(step - 3, 'x') + "  \t  " + "yz\n"});
    cases.push_back({"RunEndsAt" + n, std::string(step - 6, 'x') + " \t \t  " + "yz\n"});
    cases.push_back({"RunOfMixedAcross" + n, words(step - 5) + "\t \t\t \t \t" + words(20) + "\n"});
    cases.push_back({"LongRunThrough" + n, std::string(1, 'k').append(step + 40, ' ').append("v \n")});
  }
  cases.push_back({"NulNextToDelimiter", std::string("ab \x00 cd\n", 8)});
  cases.push_back({"NulAt16", std::string(15, 'a') + " " + std::string("\x00 b\n", 4)});
  cases.push_back({"NulAfterRun", std::string("a   \x00  b\n", 9)});
  cases.push_back({"HighBytesNextToDelimiters", "\x80 \xff\t\xfe \x81\t\t\xff\n"});
  cases.push_back({"HighBytesAcross16", std::string(14, '\xee') + " \xff \x80\x80\n"});
  cases.push_back({"LeadingAndTrailingRuns", "  \t a b \t  \n"});
  cases.push_back({"DelimitersOnly", std::string(70, ' ') + "\t\n"});
  cases.push_back({"NoDelimiter", std::string(200, 'q') + "\n"});
  cases.push_back({"EmptyLine", "\n"});
  cases.push_back({"FieldsOfOneByte", std::string(150, ' ') + "\n"});
  for (std::size_t i = 0; i < 150; i += 2) cases.back().line[i] = 'f';
  return cases;
}

// Sets of no byte, one and two (the sizes with fills of their own), three, four, several
// (the vector fill for any number), bytes of 128 and more, one byte past the most the
// vectors compare with and more (the table's fill).
const char* const kSets[] = {"",         " \t",     ",",          ";,",
                             " \t;",     " \t;,",   ",;:|!@#",    "\xff\x80",
                             " \t,;:|!@#$%^&*(",    " \t,;:|!@#$%^&*()"};

// The case's line with the blank and the tab turned into bytes of `set`; for the empty
// set, the line as it is.
std::string lineFor(const std::string& line, const std::string& set) {
  std::string out = line;
  if (set.empty()) return out;
  for (char& c : out) {
    if (c == ' ') c = set[0];
    if (c == '\t') c = set[set.size() > 1 ? 1 : 0];
  }
  return out;
}

// The line at the end of a heap block of just its size and a NUL, or with `room` more
// bytes behind the NUL, so that loads near the last loadable byte meet it.
class Placed {
 public:
  Placed(const std::string& line, std::size_t room)
      : size_(line.size() + 1 + room), block_(static_cast<char*>(std::malloc(size_))) {
    std::memset(block_, 'r', size_);
    std::memcpy(block_, line.data(), line.size());
    block_[line.size()] = '\0';
  }
  ~Placed() { std::free(block_); }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  char* text() const { return block_; }
  const char* loadEnd() const { return block_ + size_; }

 private:
  std::size_t size_;
  char* block_;
};

// The fields the scan finds in the text at `text`, as spans from `text`.
std::vector<ModelSpan> scanned(const fields_internal::DelimiterTable& table, ScanKind kind,
                               const char* text, const char* loadEnd, bool runs,
                               std::uint32_t limit) {
  fields_internal::FieldScan scan(table, kind);
  scan.start(text, loadEnd, runs, limit);
  std::vector<ModelSpan> spans;
  // A few fields a call, as many as a split asks for, then the rest.
  for (std::uint32_t most = 1; !scan.finished(); most = most < 3 ? most + 1 : 64) {
    FieldSpan found[64];
    const std::uint32_t count = scan.split(found, most);
    EXPECT_TRUE(count == most || scan.finished());
    for (std::uint32_t i = 0; i < count; ++i) {
      spans.push_back({static_cast<std::size_t>(found[i].text - text), found[i].size});
    }
  }
  return spans;
}

std::vector<ModelSpan> spansOf(const FieldRecord& record, const char* text) {
  std::vector<ModelSpan> spans;
  for (std::uint32_t i = 0; i < record.count; ++i) {
    spans.push_back({static_cast<std::size_t>(record.fields[i] - text),
                     std::strlen(record.fields[i])});
  }
  return spans;
}

std::vector<ModelSpan> spansOf(const LineFields& fields, const char* text) {
  std::vector<ModelSpan> spans;
  for (std::uint32_t i = 0; i < fields.count(); ++i) {
    spans.push_back({static_cast<std::size_t>(fields[i].text - text), fields[i].size});
  }
  return spans;
}

// The fields of `line`, split whole by `fields` in place at `text`, written with one
// separator before each from several places in the line on: as the model writes them.
void expectSpacedAsTheModel(const LineFields& fields, const char* text,
                            const std::string& line, const std::string& set) {
  const std::size_t end = std::min(line.find('\n'), line.find('\0'));
  ASSERT_EQ(fields.textEnd(), text + std::min(end, line.size()));
  const std::size_t size = static_cast<std::size_t>(fields.textEnd() - text);
  for (std::size_t from : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128}) {
    if (from > size) break;
    for (bool lead : {true, false}) {
      // Room for what it writes, and the 15 bytes it may write past that.
      std::string out(size - from + 1 + 15, '\0');
      char* stop = fields.writeSpaced({text + from, size - from}, lead, out.data());
      EXPECT_EQ(std::string(out.data(), stop),
                modelSpaced(line.substr(from, size - from), set, lead))
          << "from " << from << " lead " << lead;
    }
  }
}

TEST(FieldScan, EdgeCasesAgreeWithTheModelForEveryKind) {
  ScanKindGuard guard;
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (std::size_t setIndex = 0; setIndex < std::size(kSets); ++setIndex) {
      const char* set = kSets[setIndex];
      fields_internal::DelimiterTable inPlace;
      inPlace.build(set, true);
      const fields_internal::DelimiterTable& record = fields_internal::delimiterTableFor(set);
      for (const Case& c : edgeCases()) {
        const std::string line = lineFor(c.line, set);
        for (unsigned char flags : {0, static_cast<int>(FIELD_RUNS)}) {
          for (std::uint32_t limit : {0, 1, 3}) {
            SCOPED_TRACE(c.name + " kind " + std::to_string(static_cast<int>(kind)) +
                         " set " + std::to_string(setIndex) + " flags " +
                         std::to_string(flags) + " limit " + std::to_string(limit));
            const std::vector<ModelSpan> expected = modelSpans(line, set, flags, limit);
            const bool runs = flags != 0;
            for (std::size_t room : {0, 1, 64, 200}) {
              // The line as it lies in a stream's buffer, its line feed ending the text.
              Placed placed(line, room);
              EXPECT_EQ(scanned(inPlace, kind, placed.text(), placed.loadEnd(), runs, limit),
                        expected)
                  << "room " << room;
              LineFields fields(set, flags, limit);
              fields.start({placed.text(), line.size(), placed.loadEnd()});
              ASSERT_TRUE(fields.splitWhole());
              EXPECT_EQ(spansOf(fields, placed.text()), expected) << "room " << room;
              EXPECT_EQ(fields.hadNewline(), line.back() == '\n');
              if (runs && limit == 0) {
                expectSpacedAsTheModel(fields, placed.text(), line, set);
              }
              // The scan of a record's text: the line feed removed, only the NUL ends it.
              std::string bare = line;
              if (bare.back() == '\n') bare.pop_back();
              Placed recordText(bare, room);
              EXPECT_EQ(scanned(record, kind, recordText.text(), recordText.loadEnd(), runs,
                                limit),
                        expected)
                  << "room " << room;
              // The line as makeFields has it: its line feed removed, in the caller's
              // text or in a block of the record's own.
              FieldRecordPtr copy(makeFields(placed.text(), 0, set, flags, limit));
              ASSERT_TRUE(copy);
              EXPECT_EQ(spansOf(*copy, placed.text()), expected) << "room " << room;
            }
          }
        }
      }
    }
  }
}

// Lines that meet the end of the stream's buffer: one that ends on its last byte, on
// the bytes around it, and one that runs across it, read in place and as records.
TEST(FieldScan, LinesAcrossTheBufferEdgeAgreeWithTheModelForEveryKind) {
  ScanKindGuard guard;
  TempDir dir;
  constexpr std::size_t kEdge = platform::InputStream::kBufferSize;
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (std::size_t delta : {0, 1, 2, 17, 33, 50, 64, 98, 99, 100, 101, 102}) {
      // A line of 100 bytes that starts `delta` bytes before the edge, behind lines of
      // 40 bytes, and a last line without its line feed.
      const std::size_t start = kEdge - delta;
      std::vector<std::string> lines;
      std::string content;
      while (content.size() + 40 < start) {
        lines.push_back(words(39) + "\n");
        content += lines.back();
      }
      lines.push_back(words(start - content.size() - 1) + "\n");
      content += lines.back();
      lines.push_back("key  \t" + words(92) + " \n");
      content += lines.back();
      lines.push_back(words(3));
      content += lines.back();
      for (const char* set : {" \t", ","}) {
        for (unsigned char flags : {0, static_cast<int>(FIELD_RUNS)}) {
          SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + " delta " +
                       std::to_string(delta) + " set [" + set + "] flags " +
                       std::to_string(flags));
          const std::string file = dir.write("in", lineFor(content, set));
          int fd = platform::openForReading(file.c_str());
          ASSERT_GE(fd, 0);
          {
            platform::InputStream stream(fd);
            LineFields fields(set, flags, 0);
            for (const std::string& plain : lines) {
              const std::string line = lineFor(plain, set);
              ASSERT_EQ(fields.readFrom(&stream, 1), LineFields::Read::LINE);
              ASSERT_TRUE(fields.splitWhole());
              const char* text = stream.pending().text - line.size();
              ASSERT_EQ(spansOf(fields, text), modelSpans(line, set, flags, 0));
            }
            EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
          }
          platform::closeDescriptor(fd);
          fd = platform::openForReading(file.c_str());
          ASSERT_GE(fd, 0);
          {
            platform::InputStream stream(fd);
            for (const std::string& plain : lines) {
              const std::string line = lineFor(plain, set);
              FieldRecordPtr record(readFields(&stream, set, flags, 0));
              ASSERT_TRUE(record);
              EXPECT_EQ(spansOf(*record, record->lineBuffer), modelSpans(line, set, flags, 0));
            }
          }
          platform::closeDescriptor(fd);
        }
      }
    }
  }
}

}  // namespace
