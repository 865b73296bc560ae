// The in-place line split against the plain model of makeFields, for each of the
// library's scans: random lines split in random steps, put back from a saved state,
// and what the split says of its spacing and its empty fields; and lines read and split
// straight from a stream's buffer.
#include "fields/line_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fields/fields.h"
#include "platform/descriptor.h"
#include "platform/input_stream.h"
#include "tests/models/split_model.h"
#include "tests/support/scan_kind_guard.h"
#include "tests/support/temp_dir.h"

namespace {

using fields_internal::ScanKind;
using Span = ModelSpan;

// A line as the stream hands it out: its bytes, then `tail` (the lines after it in the
// buffer), then a NUL, and loadEnd at the very end of a heap block of just that size,
// so that ASan sees any load past it.
class PlacedLine {
 public:
  PlacedLine(const std::string& line, const std::string& tail)
      : size_(line.size() + tail.size() + 1),
        block_(static_cast<char*>(std::malloc(size_))) {
    std::memcpy(block_, line.data(), line.size());
    std::memcpy(block_ + line.size(), tail.data(), tail.size());
    block_[size_ - 1] = '\0';
    view_ = {block_, line.size(), block_ + size_};
  }
  ~PlacedLine() { std::free(block_); }
  PlacedLine(const PlacedLine&) = delete;
  PlacedLine& operator=(const PlacedLine&) = delete;
  const platform::LineView& view() const { return view_; }

 private:
  std::size_t size_;
  char* block_;
  platform::LineView view_;
};

std::vector<Span> spansOf(const LineFields& fields, const char* text) {
  std::vector<Span> spans;
  for (std::uint32_t i = 0; i < fields.count(); ++i) {
    spans.push_back({static_cast<std::size_t>(fields[i].text - text), fields[i].size});
  }
  return spans;
}

// Every two neighbouring fields lie one byte apart, and that byte is `separator`.
bool evenlySpacedByDefinition(const std::vector<Span>& spans, const char* text,
                              char separator) {
  for (std::size_t i = 1; i < spans.size(); ++i) {
    std::size_t gap = spans[i - 1].offset + spans[i - 1].size;
    if (spans[i].offset != gap + 1 || text[gap] != separator) return false;
  }
  return true;
}

bool hasEmptyByDefinition(const std::vector<Span>& spans) {
  return std::any_of(spans.begin(), spans.end(),
                     [](const Span& s) { return s.size == 0; });
}

// A split whole of a line that may take a run after `kept` fields gives the model's
// fields, or its first ones and then one field from where the next starts to where the
// last ends, all of the line's fields lying one separator apart and, with
// `emptyBreaksRun`, none of those in the run empty. `*tookRun` says which.
::testing::AssertionResult isSplitOrRun(const std::vector<Span>& got,
                                        const std::vector<Span>& expected,
                                        const char* text, char separator,
                                        std::uint32_t kept, bool emptyBreaksRun,
                                        bool* tookRun) {
  *tookRun = got != expected;
  if (!*tookRun) return ::testing::AssertionSuccess();
  const std::size_t n = got.size();
  if (kept == 0 || n < kept + 1 || n > expected.size())
    return ::testing::AssertionFailure() << got.size() << " fields, " << expected.size()
                                         << " in the model, " << kept << " kept";
  if (!std::equal(got.begin(), got.end() - 1, expected.begin()))
    return ::testing::AssertionFailure() << "the fields before the run differ";
  const Span& last = expected.back();
  if (got.back() !=
      Span{expected[n - 1].offset, last.offset + last.size - expected[n - 1].offset})
    return ::testing::AssertionFailure() << "the run is not the rest of the fields";
  if (!evenlySpacedByDefinition(expected, text, separator))
    return ::testing::AssertionFailure() << "a run of fields not evenly spaced";
  if (emptyBreaksRun &&
      std::any_of(expected.begin() + static_cast<std::ptrdiff_t>(n) - 1, expected.end(),
                  [](const Span& s) { return s.size == 0; }))
    return ::testing::AssertionFailure() << "a run with an empty field";
  return ::testing::AssertionSuccess();
}

// The line with its bytes outside printable ASCII in hexadecimal, for messages.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += "0123456789abcdef"[c >> 4];
      out += "0123456789abcdef"[c & 15];
    }
  }
  return out;
}

// Sets of 1 to 9 distinct bytes, one with the line feed, which only ends a line's text.
const char* const kDelimiterSets[] = {
    ",",       " \t",     ",;:",          "\x80\xff|,",  "\n,",
    " \t,;:|", ",;:|!@#", "\xff,;:|!@#$", "\t ,;:|!@#$",
};

// A random line over `delimiters` (the line feed left out of its inside): fields of 0
// to 70 bytes, single delimiters or runs of them, at its ends too, now and then a NUL.
std::string randomLine(std::mt19937& random, const std::string& delimiters) {
  std::string inner;
  for (char c : delimiters) {
    if (c != '\n') inner += c;
  }
  auto delimiterRun = [&](std::string* line) {
    int count = random() % 4 == 0 ? 1 + random() % 3 : 1;
    for (int i = 0; i < count; ++i) *line += inner[random() % inner.size()];
  };
  std::string line;
  if (random() % 4 == 0) delimiterRun(&line);
  int fields = random() % 9;
  for (int f = 0; f < fields; ++f) {
    if (f > 0) delimiterRun(&line);
    int length = random() % 3 == 0 ? random() % 71 : random() % 6;
    for (int i = 0; i < length; ++i) line += "ab\x90\xfe\x01z"[random() % 6];
    if (random() % 30 == 0) line += '\0';
  }
  if (random() % 4 == 0) delimiterRun(&line);
  if (random() % 3 != 0) line += '\n';
  return line;
}

TEST(LineFields, AgreesWithMakeFieldsForEveryScan) {
  ScanKindGuard guard;
  std::mt19937 random(77001);
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (int round = 0; round < 6000; ++round) {
      const std::string delimiters = kDelimiterSets[random() % std::size(kDelimiterSets)];
      const unsigned char flags = random() % 2 ? FIELD_RUNS : 0;
      const std::uint32_t limit = random() % 2 ? random() % 6 : 0;
      const std::string line = randomLine(random, delimiters);
      std::string tail;
      // Only a line with its line feed has more lines behind it.
      if (!line.empty() && line.back() == '\n') {
        int length = random() % 2 ? 0 : random() % 40;
        for (int i = 0; i < length; ++i) tail += ",\n \0ab"[random() % 6];
      }
      const std::vector<Span> expected = modelSpans(line, delimiters, flags, limit);
      PlacedLine placed(line, tail);
      const char* text = placed.view().text;
      std::string where = "kind " + std::to_string(static_cast<int>(kind)) + " round " +
                          std::to_string(round) + " set [" + shown(delimiters) +
                          "] flags " + std::to_string(flags) + " limit " +
                          std::to_string(limit) + " line [" + shown(line) + "]";

      LineFields fields(delimiters.c_str(), flags, limit);
      // A line split before, so that nothing of it may show through.
      PlacedLine other(randomLine(random, delimiters), "");
      LineFields restored(delimiters.c_str(), flags, limit);
      restored.start(other.view());
      ASSERT_TRUE(restored.splitWhole());

      fields.start(placed.view());
      EXPECT_EQ(fields.hadNewline(), !line.empty() && line.back() == '\n') << where;
      bool saved = false;
      std::uint32_t wanted = 0;
      for (;;) {
        ASSERT_TRUE(fields.splitTo(wanted)) << where;
        std::vector<Span> got = spansOf(fields, text);
        ASSERT_EQ(fields.count(), std::min<std::size_t>(wanted, expected.size()))
            << where;
        ASSERT_EQ(got, std::vector<Span>(expected.begin(), expected.begin() + got.size()))
            << where;
        // What the split tells of its fields so far is exact.
        ASSERT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(got)) << where;
        ASSERT_EQ(fields.evenlySpaced(),
                  evenlySpacedByDefinition(got, text, delimiters[0]))
            << where;
        if (!saved && random() % 3 == 0) {
          // Put this split back into the other object and finish it there.
          std::vector<FieldSpan> kept(fields.count());
          for (std::uint32_t i = 0; i < fields.count(); ++i) kept[i] = fields[i];
          ASSERT_TRUE(restored.restore(kept.data(), fields.count(), fields.state()));
          ASSERT_EQ(spansOf(restored, text), got) << where;
          ASSERT_EQ(restored.evenlySpaced(), fields.evenlySpaced()) << where;
          ASSERT_EQ(restored.hasEmptyField(), fields.hasEmptyField()) << where;
          saved = true;
        }
        if (wanted >= expected.size() + 1) break;
        wanted += random() % 3;
        if (random() % 8 == 0) wanted = UINT32_MAX;
      }
      ASSERT_EQ(spansOf(fields, text), expected) << where;
      // Split whole, the spacing is known exactly, unless a delimiter after the last
      // field was looked at.
      std::size_t after =
          expected.empty() ? 0 : expected.back().offset + expected.back().size;
      bool endsText = expected.empty() || after >= line.size() || line[after] == '\n' ||
                      line[after] == '\0';
      if (endsText) {
        EXPECT_EQ(fields.evenlySpaced(),
                  evenlySpacedByDefinition(expected, text, delimiters[0]))
            << where;
      }
      if (saved) {
        ASSERT_TRUE(restored.splitWhole());
        ASSERT_EQ(spansOf(restored, text), expected) << where;
        ASSERT_EQ(restored.hadNewline(), fields.hadNewline()) << where;
        ASSERT_EQ(restored.evenlySpaced(), fields.evenlySpaced()) << where;
        ASSERT_EQ(restored.hasEmptyField(), fields.hasEmptyField()) << where;
      }
      // A fresh split whole at once is the same.
      LineFields whole(delimiters.c_str(), flags, limit);
      whole.start(placed.view());
      ASSERT_TRUE(whole.splitWhole());
      ASSERT_EQ(spansOf(whole, text), expected) << where;
      ASSERT_EQ(whole.evenlySpaced(), fields.evenlySpaced()) << where;
      ASSERT_EQ(whole.hasEmptyField(), fields.hasEmptyField()) << where;
    }
  }
}

// A run is taken exactly where the rest of a line lies one separator apart: for lines
// whose rest goes past a 64-byte step of the scan, with a delimiter run, another
// delimiter, an empty field or trailing delimiters right before, across and right
// after the step (the scan's steps start after the fields kept).
TEST(LineFields, TakesARunExactlyWhereTheRestIsEvenlySpaced) {
  ScanKindGuard guard;
  const char* const patterns[] = {" ", "  ", "\t", " \t", "\t ", "   "};
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (const unsigned char flags : {FIELD_RUNS, static_cast<unsigned char>(0)}) {
      for (const std::uint32_t kept : {1u, 2u}) {
        for (const bool emptyBreaksRun : {false, true}) {
          for (const char* pattern : patterns) {
            for (std::size_t at = 60; at <= 68; ++at) {
              for (const bool trailing : {false, true}) {
                // The fields kept, then words one blank apart with `pattern` in place of
                // the blank that falls at `at` bytes from where the scan goes on.
                std::string line = kept == 1 ? "key " : "key two ";
                const std::size_t from = line.size();
                while (line.size() < from + at)
                  line += (line.size() - from) % 5 == 4 ? ' ' : 'w';
                line.back() = 'w';
                line += pattern;
                while (line.size() < from + 150) line += "word ";
                line.pop_back();
                if (trailing) line += pattern;
                line += '\n';
                const PlacedLine placed(line, "");
                LineFields fields(" \t", flags, 0);
                fields.leaveRuns(kept, emptyBreaksRun);
                fields.start(placed.view());
                ASSERT_TRUE(fields.splitTo(kept));
                ASSERT_TRUE(fields.splitWhole());
                const char* text = placed.view().text;
                const std::vector<Span> expected = modelSpans(line, " \t", flags, 0);
                const std::string where =
                    "kind " + std::to_string(static_cast<int>(kind)) + " flags " +
                    std::to_string(flags) + " kept " + std::to_string(kept) + " at " +
                    std::to_string(at) + " [" + shown(line) + "]";
                bool tookRun = false;
                ASSERT_TRUE(isSplitOrRun(spansOf(fields, text), expected, text, ' ', kept,
                                         emptyBreaksRun, &tookRun))
                    << where;
                const bool emptyInRest =
                    std::any_of(expected.begin() + kept, expected.end(),
                                [](const Span& span) { return span.size == 0; });
                ASSERT_EQ(tookRun, evenlySpacedByDefinition(expected, text, ' ') &&
                                       !(emptyBreaksRun && emptyInRest))
                    << where;
                ASSERT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(expected))
                    << where;
                ASSERT_TRUE(fields.evenlySpaced() || !tookRun) << where;
              }
            }
          }
        }
      }
    }
  }
}

// A line such as most files hold: short fields, one separator apart; and now and then
// one thing that makes it different, near where a 16- or 32-byte block ends or not.
std::string plainLine(std::mt19937& random, const std::string& delimiters) {
  std::string inner;
  for (char c : delimiters) {
    if (c != '\n') inner += c;
  }
  const char separator = inner[0];
  std::string line;
  int target = random() % 3 == 0 ? random() % 200 : 14 + random() % 22;
  while (static_cast<int>(line.size()) < target) {
    if (!line.empty()) line += separator;
    int length = 1 + random() % 9;
    for (int i = 0; i < length; ++i) line += "kx0\x91"[random() % 4];
  }
  if (random() % 3 == 0 && !line.empty()) {
    std::size_t at = random() % (line.size() + 1);
    switch (random() % 5) {
      case 0:
        line.insert(at, 1, separator);
        break;  // a doubled or an edge separator
      case 1:
        line.insert(at, 1, inner[random() % inner.size()]);
        break;
      case 2:
        line.insert(at, 1, '\0');
        break;
      case 3:
        line.insert(0, 1, separator);
        break;
      default:
        line += separator;
        break;
    }
  }
  return line + '\n';
}

TEST(LineFields, ReadFromAStreamAgreesWithMakeFieldsForEveryScan) {
  ScanKindGuard guard;
  std::mt19937 random(77003);
  int runsTaken = 0;
  const char* const sets[] = {" \t", ",", "\t ", ",;", ",;:", "\n,"};
  TempDir dir;
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (int round = 0; round < 48; ++round) {
      const std::string delimiters = sets[random() % std::size(sets)];
      const unsigned char flags = random() % 2 ? FIELD_RUNS : 0;
      const std::uint32_t limit = random() % 6 == 0 ? 1 + random() % 3 : 0;
      // Large files go past the buffer, so that lines meet its end and its refills.
      const std::size_t size =
          round % 3 == 0 ? 2 * platform::InputStream::kBufferSize + random() % 9000
                         : random() % 3000;
      std::vector<std::string> lines;
      std::string content;
      while (content.size() < size) {
        lines.push_back(random() % 5 == 0 ? randomLine(random, delimiters)
                                          : plainLine(random, delimiters));
        // Only the last line may lack its line feed.
        if (lines.back().empty() || lines.back().back() != '\n') lines.back() += '\n';
        content += lines.back();
      }
      if (!lines.empty() && random() % 2) {
        lines.back().pop_back();
        content.pop_back();
      }
      int fd = platform::openForReading(dir.write("in", content).c_str());
      ASSERT_GE(fd, 0);
      platform::InputStream stream(fd);
      // Some rounds read through a buffer of a few bytes, so that most lines come in
      // many reads and are found whole only after several.
      if (round % 4 == 1) stream.setBufferSize(1 + random() % 64);
      LineFields fields(delimiters.c_str(), flags, limit);
      // Half the rounds let a split whole take the rest of a line as one run.
      const std::uint32_t kept = round % 2 ? 1 + random() % 3 : 0;
      const bool emptyBreaksRun = random() % 2;
      fields.leaveRuns(kept, emptyBreaksRun);
      for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::uint32_t wanted = random() % 3 == 0 ? UINT32_MAX : random() % 4;
        const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                  " round " + std::to_string(round) + " line " +
                                  std::to_string(n) + " set [" + shown(delimiters) +
                                  "] flags " + std::to_string(flags) + " limit " +
                                  std::to_string(limit) + " [" + shown(line) + "]";
        ASSERT_EQ(fields.readFrom(&stream, wanted), LineFields::Read::LINE) << where;
        // The line lies whole right before the bytes not yet read.
        const char* text = stream.pending().text - line.size();
        ASSERT_EQ(std::string(text, line.size()), line) << where;
        const std::vector<Span> expected = modelSpans(line, delimiters, flags, limit);
        std::vector<Span> got = spansOf(fields, text);
        bool tookRun = false;
        if (wanted == UINT32_MAX) {
          ASSERT_TRUE(isSplitOrRun(got, expected, text, delimiters[0], kept,
                                   emptyBreaksRun, &tookRun))
              << where;
        } else {
          ASSERT_GE(got.size(), std::min<std::size_t>(wanted, expected.size())) << where;
          ASSERT_LE(got.size(), expected.size()) << where;
          ASSERT_EQ(got,
                    std::vector<Span>(expected.begin(), expected.begin() + got.size()))
              << where;
        }
        ASSERT_EQ(fields.hadNewline(), line.back() == '\n') << where;
        ASSERT_TRUE(fields.splitWhole()) << where;
        ASSERT_TRUE(isSplitOrRun(spansOf(fields, text), expected, text, delimiters[0],
                                 kept, emptyBreaksRun, &tookRun))
            << where;
        runsTaken += tookRun;
        ASSERT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(expected)) << where;
        if (!fields.hasEmptyField()) {
          ASSERT_FALSE(hasEmptyByDefinition(expected)) << where;
        }
        if (fields.evenlySpaced()) {
          ASSERT_TRUE(evenlySpacedByDefinition(expected, text, delimiters[0])) << where;
        } else if (limit == 0 && !(flags & FIELD_RUNS)) {
          // Without runs every delimiter ends a field: only the spacing can be uneven.
          ASSERT_FALSE(evenlySpacedByDefinition(expected, text, delimiters[0])) << where;
        }
      }
      EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
      EXPECT_FALSE(stream.failed());
      platform::closeDescriptor(fd);
    }
  }
  // The rounds with runs took some: the check above is not idle.
  EXPECT_GT(runsTaken, 100) << runsTaken;
}

// Lines around the 31, 63 and 127 bytes that a short line may hold before its line feed
// (the one-call split looks at 32 bytes, then at 32 more, then at 64 more; longer lines
// go the general way), read from a stream: a line feed at bytes 30 to 32, 62 to 64 and
// 122 to 132, a NUL or a
// delimiter run at the edge, the last line of a file with and without its line feed,
// and a short line right at the end of the bytes read, all as the model splits them.
TEST(LineFields, ShortLinesAtTheEdgeOfTheOneCallSplit) {
  ScanKindGuard guard;
  TempDir dir;
  auto fieldsOf = [](std::size_t length, int shape) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i)
      line += i % 5 == 4 ? ' ' : static_cast<char>('a' + i % 26);
    switch (shape) {
      case 1:
        if (length > 1) line[length - 1] = ' ';
        break;  // a delimiter at the edge
      case 2:
        if (length > 1) line[length - 2] = '\0';
        break;  // a NUL before the edge
      case 3:
        if (length > 2) line[length - 3] = line[length - 2] = '\t';
        break;  // a run
      default:
        break;
    }
    return line;
  };
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (unsigned char flags : {FIELD_RUNS, static_cast<unsigned char>(0)}) {
      for (int shape = 0; shape < 4; ++shape) {
        std::vector<std::string> lines;
        for (std::size_t length = 26; length <= 132; length += length == 36   ? 22
                                                               : length == 68 ? 54
                                                                              : 1) {
          lines.push_back(fieldsOf(length, shape) + '\n');
          lines.push_back("k " + fieldsOf(length - 2, shape) + '\n');
        }
        lines.push_back("short last line");  // no line feed, at the end of the bytes
        std::string content;
        for (const std::string& line : lines) content += line;
        int fd = platform::openForReading(dir.write("in", content).c_str());
        ASSERT_GE(fd, 0);
        platform::InputStream stream(fd);
        LineFields fields(" \t", flags, 0);
        for (const std::string& line : lines) {
          const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                    " flags " + std::to_string(flags) + " [" +
                                    shown(line) + "]";
          ASSERT_EQ(fields.readFrom(&stream, UINT32_MAX), LineFields::Read::LINE)
              << where;
          const char* text = stream.pending().text - line.size();
          ASSERT_EQ(std::string(text, line.size()), line) << where;
          EXPECT_EQ(spansOf(fields, text), modelSpans(line, " \t", flags, 0)) << where;
          EXPECT_EQ(fields.hadNewline(), line.back() == '\n') << where;
        }
        EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
        platform::closeDescriptor(fd);
      }
    }
  }
}

// The one-call split takes a line whose only delimiters are separators, with no empty
// field where runs are taken, the plain way, and any other by its starts and stops: the
// lines on either side of that line, each followed by more lines so that it is read in
// one call, split as the model splits them, with what they say of empty fields and
// spacing, under every scan kind, with runs and without.
TEST(LineFields, PlainLinesAndTheLinesBesideThem) {
  ScanKindGuard guard;
  TempDir dir;
  const std::string plain31 =
      "k1 aaaa bbbb cccc dddd eeee fff";  // its line feed is byte 31
  const std::string plain63 = plain31 + " " + plain31;
  const std::string cases[] = {
      "k1 a b",
      " k1 a",
      "k1 a ",
      "k1  a",
      "k1\ta",
      "k1 a\tb",
      std::string("k1 a\0b c", 8),
      "",
      " ",
      "k1",
      plain31,
      plain31 + "g",
      plain31 + "g" + plain31,
      plain31 + " " + plain31,
      plain31 + "g" + plain31 + "h",
      // Lines that end in their second block of 64 bytes.
      plain63 + " b",   // a separator as the first block's last byte
      plain63 + "  b",  // and as the next one's first
      plain63 + "\tb",
      plain63 + " ",
      plain63 + "g h",          // a field across the edge
      plain63 + "g" + plain63,  // its line feed is byte 127
      plain63 + "g" + plain63 + "h",
      std::string(70, ' ') + "k1 a",  // no field in the first block
      std::string(63, ' ') + "k1 a",
  };
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (const char* delimiters : {" \t", ",;"}) {
      for (unsigned char flags : {FIELD_RUNS, static_cast<unsigned char>(0)}) {
        std::string content;
        std::vector<std::string> lines;
        for (std::string line : cases) {
          for (char& c : line) {
            if (c == ' ' || c == '\t') c = delimiters[c == ' ' ? 0 : 1];
          }
          lines.push_back(line + '\n');
          lines.push_back("k2 filler line after it, to be read in one call\n");
        }
        for (const std::string& line : lines) content += line;
        int fd = platform::openForReading(dir.write("in", content).c_str());
        ASSERT_GE(fd, 0);
        platform::InputStream stream(fd);
        LineFields fields(delimiters, flags, 0);
        for (const std::string& line : lines) {
          const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                    " flags " + std::to_string(flags) + " [" +
                                    shown(line) + "]";
          ASSERT_EQ(fields.readFrom(&stream, UINT32_MAX), LineFields::Read::LINE)
              << where;
          const char* text = stream.pending().text - line.size();
          const std::vector<Span> expected = modelSpans(line, delimiters, flags, 0);
          EXPECT_EQ(spansOf(fields, text), expected) << where;
          EXPECT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(expected)) << where;
          EXPECT_EQ(fields.evenlySpaced(),
                    evenlySpacedByDefinition(expected, text, delimiters[0]))
              << where;
        }
        EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
        platform::closeDescriptor(fd);
      }
    }
  }
}

// Lines of 64 to 127 bytes with many short fields, read as far as a few fields: the
// one-call split takes only those where many more follow in the first block (any more,
// after splitOnlyAsWanted()), and a split whole later goes on from there; before it,
// the line's end is known and its rest written from its bytes is what the model
// writes. Fields of 1 to 3 bytes (now and then empty or after a run), the last wanted
// field's stop on either side of byte 64, under every scan kind, with runs and without.
TEST(LineFields, ManyFieldsSplitAsFarAsWantedAndThenWhole) {
  ScanKindGuard guard;
  TempDir dir;
  std::mt19937 random(41);
  std::vector<std::string> lines;
  for (int n = 0; n < 400; ++n) {
    const std::size_t target = 64 + random() % 64;
    std::string line;
    while (line.size() + 4 < target) {
      if (!line.empty())
        line += random() % 8 == 0 ? "  " : random() % 8 == 0 ? "\t" : " ";
      const int length = random() % 16 == 0 ? 0 : 1 + random() % 3;
      for (int i = 0; i < length; ++i) line += static_cast<char>('a' + random() % 26);
    }
    lines.push_back(line + '\n');
    lines.push_back("k filler line after it, to be read in one call\n");
  }
  std::string content;
  for (const std::string& line : lines) content += line;
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (unsigned char flags : {FIELD_RUNS, static_cast<unsigned char>(0)}) {
      for (bool onlyAsWanted : {false, true}) {
        int fd = platform::openForReading(dir.write("in", content).c_str());
        ASSERT_GE(fd, 0);
        platform::InputStream stream(fd);
        LineFields fields(" \t", flags, 0);
        if (onlyAsWanted) fields.splitOnlyAsWanted();
        for (std::size_t n = 0; n < lines.size(); ++n) {
          const std::string& line = lines[n];
          const std::uint32_t wanted = 1 + n % 5;
          const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                    " flags " + std::to_string(flags) + " wanted " +
                                    std::to_string(wanted) + " only as wanted " +
                                    std::to_string(onlyAsWanted) + " [" + shown(line) +
                                    "]";
          ASSERT_EQ(fields.readFrom(&stream, wanted), LineFields::Read::LINE) << where;
          const char* text = stream.pending().text - line.size();
          ASSERT_EQ(std::string(text, line.size()), line) << where;
          const std::vector<Span> expected = modelSpans(line, " \t", flags, 0);
          const std::vector<Span> got = spansOf(fields, text);
          ASSERT_GE(got.size(), std::min<std::size_t>(wanted, expected.size())) << where;
          ASSERT_LE(got.size(), expected.size()) << where;
          EXPECT_EQ(got,
                    std::vector<Span>(expected.begin(), expected.begin() + got.size()))
              << where;
          // What it says of its fields, of those split so far.
          EXPECT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(got)) << where;
          EXPECT_EQ(fields.evenlySpaced(), evenlySpacedByDefinition(got, text, ' '))
              << where;
          // Where the split stopped, the rest of the line written from its bytes.
          EXPECT_EQ(fields.textEnd(), text + line.size() - 1) << where;
          if (flags == FIELD_RUNS && !got.empty()) {
            const std::size_t from = got.back().offset + got.back().size;
            const std::string rest = line.substr(from, line.size() - 1 - from);
            std::string out(rest.size() + 16, '\0');
            char* stop =
                fields.writeSpaced({text + from, rest.size()}, true, out.data());
            EXPECT_EQ(std::string(out.data(), stop), modelSpaced(rest, " \t", true))
                << where;
          }
          ASSERT_TRUE(fields.splitWhole()) << where;
          EXPECT_EQ(spansOf(fields, text), expected) << where;
          EXPECT_EQ(fields.hasEmptyField(), hasEmptyByDefinition(expected)) << where;
          EXPECT_EQ(fields.evenlySpaced(), evenlySpacedByDefinition(expected, text, ' '))
              << where;
        }
        EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
        platform::closeDescriptor(fd);
      }
    }
  }
}

// What readPlain() takes, by definition: a line without a NUL whose only delimiters are
// the separator, and (unless `emptyAllowed`) none of the pieces it cuts the line into
// empty. Gives the pieces, its fields, or none for a line that is not plain.
std::vector<std::string> plainFieldsByDefinition(const std::string& line,
                                                 const std::string& delimiters,
                                                 bool emptyAllowed) {
  if (line.find('\0') != std::string::npos) return {};
  std::vector<std::string> pieces(1);
  for (char c : line) {
    if (c == delimiters[0]) {
      pieces.emplace_back();
    } else if (delimiters.find(c) != std::string::npos) {
      return {};
    } else {
      pieces.back() += c;
    }
  }
  for (const std::string& piece : pieces) {
    if (piece.empty() && !emptyAllowed) return {};
  }
  return pieces;
}

// Lines at the steps of the look at a line (its first 32 bytes, then 64 at a time):
// the line feed, a second separator, a separator at the end and the other delimiter on
// either side of bytes 32, 96 and 160, under every scan kind, with and without empty
// fields allowed, each looked at for its first field as the key and for later ones
// (also past its last field, and past a block's edge in the fields of 5 bytes). A line
// taken is the line as read, with its key and its fields where plainField() finds
// them, and the split of a line that is not taken reads it whole as before.
TEST(LineFields, ReadPlainAtTheStepsOfItsLook) {
  ScanKindGuard guard;
  TempDir dir;
  std::vector<std::string> cases = {"", " ", "k", "k a", " k", "k ", "k  a", "k\ta"};
  for (std::size_t edge : {32, 96, 160}) {
    for (std::size_t at = edge - 2; at <= edge + 1; ++at) {
      const std::string x(at - 2, 'x');  // "k " and these end at `at`
      for (const std::string& end :
           {std::string("x"), std::string(" a"), std::string("  a"), std::string(" "),
            std::string("\tb"), std::string("\0z", 2)}) {
        // At byte `at` the line has one more byte, a separator, two, one last, the
        // other delimiter or a NUL.
        std::string line = "k ";
        line += x;
        line += end;
        cases.push_back(line);
      }
      // Fields of 5 bytes, separators on either side of the block's edge.
      std::string fives;
      while (fives.size() + 6 <= at + 6) fives += "abcde ";
      fives += "z";
      cases.push_back(fives.substr(fives.size() > at ? fives.size() - at : 0));
      std::string longKey(at, 'x');  // a key up to `at`
      longKey += ' ';
      longKey += std::string(at, 'x');
      cases.push_back(longKey);
    }
  }
  // After each case a line that takes more than three blocks; the file's last line
  // ends right before the NUL after the bytes read.
  const std::string after = "z " + std::string(200, 'y') + "\n";
  for (ScanKind kind : availableScanKinds()) {
    fields_internal::useScanKind(kind);
    for (const char* delimiters : {" \t", ",;"}) {
      for (const auto& [emptyAllowed, key] : std::vector<std::pair<bool, std::uint32_t>>{
               {false, 0}, {true, 0}, {false, 1}, {true, 2}, {false, 7}, {true, 20}}) {
        std::string content;
        std::vector<std::string> lines;
        for (std::string line : cases) {
          for (char& c : line) {
            if (c == ' ' || c == '\t') c = delimiters[c == ' ' ? 0 : 1];
          }
          lines.push_back(line);
          content += line;
          content += '\n';
          content += after;
        }
        int fd = platform::openForReading(dir.write("in", content).c_str());
        ASSERT_GE(fd, 0);
        platform::InputStream stream(fd);
        LineFields fields(delimiters, emptyAllowed ? 0 : FIELD_RUNS, 0);
        for (const std::string& line : lines) {
          for (const std::string& text : {line, after.substr(0, after.size() - 1)}) {
            const std::string where = "kind " + std::to_string(static_cast<int>(kind)) +
                                      " empty " + std::to_string(emptyAllowed) + " key " +
                                      std::to_string(key) + " [" + shown(text) +
                                      "] after [" + shown(line) + "]";
            const std::vector<std::string> pieces =
                plainFieldsByDefinition(text, delimiters, emptyAllowed);
            LineFields::PlainLine plain{};
            LineFields::Look look = fields.readPlain(&stream, emptyAllowed, key, &plain);
            // Nothing read yet: the first look asks for a read.
            if (look == LineFields::Look::NOT_WHOLE) {
              ASSERT_EQ(stream.pending().size, 0u) << where;
              look = fields.readPlainAfterMore(&stream, emptyAllowed, key, &plain)
                         ? LineFields::Look::TAKEN
                         : LineFields::Look::NOT_PLAIN;
            }
            const bool taken = look == LineFields::Look::TAKEN;
            ASSERT_EQ(taken, !pieces.empty()) << where;
            if (taken) {
              EXPECT_EQ(std::string(plain.text, plain.size), text) << where;
              if (key < pieces.size()) {
                std::size_t offset = 0;
                for (std::uint32_t i = 0; i < key; ++i) offset += pieces[i].size() + 1;
                EXPECT_EQ(plain.keyOffset, offset) << where;
                EXPECT_EQ(plain.keySize, pieces[key].size()) << where;
              } else {
                EXPECT_EQ(plain.keyOffset, LineFields::kNoKey) << where;
              }
              for (std::uint32_t i = 0; i <= pieces.size(); ++i) {
                FieldSpan field{};
                const bool found = fields.plainField(plain, i, &field);
                ASSERT_EQ(found, i < pieces.size()) << where << " field " << i;
                if (found) {
                  EXPECT_EQ(std::string(field.text, field.size), pieces[i])
                      << where << " field " << i;
                }
              }
              continue;
            }
            ASSERT_EQ(fields.readFrom(&stream, UINT32_MAX), LineFields::Read::LINE)
                << where;
            EXPECT_EQ(stream.pending().text[-1], '\n') << where;
          }
        }
        EXPECT_EQ(fields.readFrom(&stream, 1), LineFields::Read::END);
        platform::closeDescriptor(fd);
      }
    }
  }
}

}  // namespace
