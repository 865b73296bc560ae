// Reading, splitting, writing and releasing field records.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"
#include "tests/models/split_model.h"
#include "tests/support/field_settings_guard.h"
#include "tests/support/scan_kind_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// A heap copy of `text` of exactly its size, so that ASan sees any access outside it.
char* heapText(const std::string& text) {
  // Copies the terminating NUL and any NUL inside the text as well. Callers hand the block to
  // makeFields with 1 as the second argument and never free it themselves.
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// Reads each field as a C string, so a field's text ends at its first NUL. The copies stay valid
// after the record is released.
std::vector<std::string> fieldsOf(const FieldRecord& record) {
  std::vector<std::string> result;
  for (std::uint32_t i = 0; i < record.count; ++i) result.emplace_back(record.fields[i]);
  // The array needs one slot more than count: a null pointer closes it, even when there are no
  // fields.
  EXPECT_EQ(record.fields[record.count], nullptr);
  return result;
}

// One input with the fields and newline flag expected of it. The member order matters, as the
// table below fills it by position.
struct SplitCase {
  const char* name;
  std::string text;
  unsigned char flags;
  std::uint32_t limit;
  std::vector<std::string> fields;
  int hadNewline;
  // Last and with a default, so that a case may leave it out.
  const char* delimiters = " \t";
};

// The limit counts the fields split off before the rest of the line, and 0 sets none. Limit 2 on
// "a b  c d e  " gives "a", "b" and a third field with all that is left. With runs both blanks
// before "c" are skipped; without them just one is, so the rest of "a b  c d e" is " c d e".
const SplitCase kSplitCases[] = {
    {"RunsSkipRepeatedDelimiters", "a b  c\n", FIELD_RUNS, 0, {"a", "b", "c"}, 1},
    {"NoRunsGiveEmptyFields", "a b  c", 0, 0, {"a", "b", "", "c"}, 0},
    {"RunsSkipLeadingAndTrailing", "  a b  ", FIELD_RUNS, 0, {"a", "b"}, 0},
    {"TabIsADelimiter", "a\tb", FIELD_RUNS, 0, {"a", "b"}, 0},
    {"EmptyTextWithRunsHasNoField", "", FIELD_RUNS, 0, {}, 0},
    {"EmptyTextWithoutRunsIsOneEmptyField", "", 0, 0, {""}, 0},
    {"NewlineAloneWithRuns", "\n", FIELD_RUNS, 0, {}, 1},
    {"NewlineAloneWithoutRuns", "\n", 0, 0, {""}, 1},
    {"CommaDelimitedEmptyFields", "a,,b,", 0, 0, {"a", "", "b", ""}, 0, ","},
    {"LimitKeepsRestOfLine", "a b c d e", FIELD_RUNS, 2, {"a", "b", "c d e"}, 0},
    {"LimitKeepsInnerAndTrailingBlanks", "a b  c d e  ", FIELD_RUNS, 2,
     {"a", "b", "c d e  "}, 0},
    {"LimitWithoutRunsStartsAtSecondBlank", "a b  c d e", 0, 2, {"a", "b", " c d e"}, 0},
    {"LimitAboveFieldCount", "a b c", FIELD_RUNS, 5, {"a", "b", "c"}, 0},
    {"LimitOfOne", "a b c", FIELD_RUNS, 1, {"a", "b c"}, 0},
    {"CarriageReturnStaysInLastField", "a b c\r\n", FIELD_RUNS, 0, {"a", "b", "c\r"}, 1},
    {"EmptyDelimiterSetMakesOneField", "abc def", FIELD_RUNS, 0, {"abc def"}, 0, ""},
    {"HighBytesAsDelimiters", "a\xff" "b\x80" "c", 0, 0, {"a", "b", "c"}, 0, "\x80\xff"},
    {"OnlyLastNewlineRemoved", "a\n\n", FIELD_RUNS, 0, {"a\n"}, 1},
    {"NoShrinkChangesNothingVisible", "x y\n", FIELD_RUNS | FIELD_NO_SHRINK, 0, {"x", "y"}, 1},
};

// Test listings name a case by its name rather than by its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public testing::TestWithParam<SplitCase> {};

// Splits the same text twice, once from a block given to the record and once from text the caller
// keeps. Only the first kind of record has a lineBuffer.
TEST_P(SplitTest, OwnedAndBorrowedTextSplitAlike) {
  const SplitCase& c = GetParam();
  FieldRecordPtr owned(makeFields(heapText(c.text), 1, c.delimiters, c.flags, c.limit));
  ASSERT_TRUE(owned);
  EXPECT_EQ(fieldsOf(*owned), c.fields);
  EXPECT_EQ(owned->hadNewline, c.hadNewline);
  EXPECT_NE(owned->lineBuffer, nullptr);

  // A writable copy is needed: the fields point into this text and are read as C strings, so the
  // split has to end them with NULs there.
  std::string borrowedText = c.text;
  FieldRecordPtr borrowed(makeFields(borrowedText.data(), 0, c.delimiters, c.flags, c.limit));
  ASSERT_TRUE(borrowed);
  EXPECT_EQ(fieldsOf(*borrowed), c.fields);
  EXPECT_EQ(borrowed->lineBuffer, nullptr);
  for (std::uint32_t i = 0; i < borrowed->count; ++i) {
    EXPECT_GE(borrowed->fields[i], borrowedText.data());
    // The bound takes in the terminator, because an empty last field points at it: in "a,,b," of 5
    // bytes the fourth field starts at offset 5.
    EXPECT_LT(borrowed->fields[i], borrowedText.data() + borrowedText.size() + 1);
  }
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(MakeFields, SplitTest, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFields, SlotArrayGrowsInSteps) {
  // The increment is a global that outlives this test, so the guard has to be in place before the
  // loop changes it.
  FieldSettingsGuard guard;
  // Counts 0 to 8 pass several multiples of the steps 1 and 3; a step of 0 must still give room
  // for every field.
  for (std::uint32_t increment : {0u, 1u, 3u}) {
    fieldSlotIncrement = increment;
    for (int count = 0; count <= 8; ++count) {
      std::string line;
      std::vector<std::string> expected;
      for (int i = 0; i < count; ++i) {
        expected.push_back(std::to_string(i));
        // A count of 3 builds "0 1 2"; a count of 0 leaves the line empty, which with runs has no
        // field.
        line += (i ? " " : "") + expected.back();
      }
      for (unsigned char flags : {FIELD_RUNS, static_cast<unsigned char>(FIELD_RUNS | FIELD_NO_SHRINK)}) {
        FieldRecordPtr record(makeFields(heapText(line), 1, " ", flags, 0));
        ASSERT_TRUE(record);
        EXPECT_EQ(fieldsOf(*record), expected) << "increment " << increment;
      }
    }
  }
}

TEST(MakeFields, SmallLimitNeedsNoGrowth) {
  FieldSettingsGuard guard;
  // With limit 1 there are at most two fields, far fewer than the 20 slots of one step.
  fieldSlotIncrement = 20;
  FieldRecordPtr record(makeFields(heapText("a b c d"), 1, " ", FIELD_RUNS, 1));
  ASSERT_TRUE(record);
  EXPECT_EQ(fieldsOf(*record), (std::vector<std::string>{"a", "b c d"}));
}

// Splitting without flags at one delimiter and writing back with it as the separator
// gives the line back byte for byte.
TEST(WriteFields, RoundTripIsByteExact) {
  TempDir dir;
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string line;
    int length = random() % 40;
    // No NUL is among these bytes, since a field's text would end there and the rest of the line
    // would not be written. A line feed comes only at the end, where hadNewline carries it.
    for (int i = 0; i < length; ++i) line += ",ab\r\x1a\xff"[random() % 6];
    if (random() % 2) line += '\n';
    std::string path = dir.file("out");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      platform::OutputStream out(fd);
      // Flags of 0 keep the empty fields, on which the round trip rests: "a,,b," splits into "a",
      // "", "b" and "", and joining these with commas gives the same bytes.
      FieldRecordPtr record(makeFields(heapText(line), 1, ",", 0, 0));
      ASSERT_TRUE(record);
      EXPECT_EQ(writeFields(&out, record.get(), ','), 0);
      // Bytes may still wait in the stream's buffer, so they are flushed before the file is read
      // back.
      EXPECT_TRUE(out.flush());
    }
    ::close(fd);
    EXPECT_EQ(readFile(path), line);
  }
}

TEST(WriteFields, SeparatorsAndNewline) {
  TempDir dir;
  std::string path = dir.file("out");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    platform::OutputStream out(fd);
    FieldRecordPtr fields(makeFields(heapText("a  b\n"), 1, " ", 0, 0));
    FieldRecordPtr none(makeFields(heapText("\n"), 1, " ", FIELD_RUNS, 0));
    FieldRecordPtr noNewline(makeFields(heapText("x y"), 1, " ", FIELD_RUNS, 0));
    writeFields(&out, fields.get(), ',');
    writeFields(&out, none.get(), ',');
    writeFields(&out, noNewline.get(), '\0');
  }
  ::close(fd);
  // The first record writes "a,,b" and its line feed, the one without fields just a line feed, and
  // the last "x", a NUL and "y" with no line feed. The length 9 is given because the NUL would
  // otherwise cut the literal short.
  EXPECT_EQ(readFile(path), std::string("a,,b\n\nx\0y", 9));
}

TEST(WriteFields, ReportsAFailedWrite) {
  // On Linux this device opens normally but fails every write with ENOSPC.
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  platform::OutputStream out(fd);
  FieldRecordPtr record(makeFields(heapText("a b\n"), 1, " ", FIELD_RUNS, 0));
  std::string big(platform::OutputStream::kBufferSize, 'x');
  out.write(big.data(), big.size());  // fills the buffer so the next write goes out
  EXPECT_EQ(writeFields(&out, record.get(), ' '), 1);
  EXPECT_EQ(out.error(), ENOSPC);
  ::close(fd);
}

// Reads every record of `content` with the given settings.
struct ReadResult {
  // One entry for each record read, at the same index as its flag in newlines.
  std::vector<std::vector<std::string>> lines;
  std::vector<int> newlines;
  // The errno left by the readFields call that returned null: 0 at the end of input.
  int endErrno;
};

ReadResult readAll(const std::string& content, unsigned char flags = FIELD_RUNS,
                   const char* delimiters = " \t") {
  TempDir dir;
  int fd = platform::openForReading(dir.write("in", content).c_str());
  EXPECT_GE(fd, 0);
  platform::InputStream stream(fd);
  ReadResult result;
  for (;;) {
    // A value readFields has to overwrite: an endErrno of 0 then shows that the call itself
    // cleared errno at the end of input.
    errno = -1;
    FieldRecordPtr record(readFields(&stream, delimiters, flags, 0));
    if (!record) {
      result.endErrno = errno;
      break;
    }
    result.lines.push_back(fieldsOf(*record));
    result.newlines.push_back(record->hadNewline);
  }
  ::close(fd);
  return result;
}

TEST(ReadFields, EmptyInputGivesNoRecord) {
  ReadResult r = readAll("");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.endErrno, 0);
}

TEST(ReadFields, LongLinesAndLastLineWithoutNewline) {
  FieldSettingsGuard guard;
  // With its line feed the second line is 512 bytes, exactly the first increment below, while the
  // first line needs more than one such step.
  std::string long600(600, 'x'), exact511(511, 'y');
  const std::string text = long600 + "\n" + exact511 + "\n" + "a b";
  for (std::uint32_t increment : {512u, 1u, 2u, 3u, 16384u}) {
    fieldLineIncrement = increment;
    ReadResult r = readAll(text);
    ASSERT_EQ(r.lines.size(), 3u) << "increment " << increment;
    EXPECT_EQ(r.lines[0], std::vector<std::string>{long600});
    EXPECT_EQ(r.lines[1], std::vector<std::string>{exact511});
    EXPECT_EQ(r.lines[2], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.newlines, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(r.endErrno, 0);
  }
}

TEST(ReadFields, BytesPassUnchanged) {
  // The byte 0x1a must not end the input, nor the carriage return be dropped before the line feed.
  // Only the blank splits here.
  ReadResult r = readAll("a\r\n\x1a b\xff\n", 0, " ");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], std::vector<std::string>{"a\r"});
  EXPECT_EQ(r.lines[1], (std::vector<std::string>{"\x1a", "b\xff"}));
}

// A NUL byte neither splits nor merges lines; the line's text ends at it.
TEST(ReadFields, NulByteEndsTextButNotLine) {
  FieldSettingsGuard guard;
  for (std::uint32_t increment : {512u, 2u}) {
    fieldLineIncrement = increment;
    // The length 15 keeps the NULs inside the literal. "c d" behind the first NUL is lost, yet its
    // line feed still ends the line and counts in newlines. The second line starts with a NUL, so
    // its text is empty and with runs has no field.
    ReadResult r = readAll(std::string("a b\0c d\n\0\nnext\n", 15));
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.lines[1], std::vector<std::string>{});
    EXPECT_EQ(r.lines[2], std::vector<std::string>{"next"});
    EXPECT_EQ(r.newlines, (std::vector<int>{1, 1, 1}));
  }
}

TEST(ReadFields, ReadErrorIsNotEndOfInput) {
#ifdef _WIN32
  GTEST_SKIP() << "not on Windows: a directory cannot be opened to be read";
#else
  TempDir dir;
  // A directory can be opened for reading, but reading from it fails with EISDIR, which gives a
  // read error without special hardware.
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  platform::InputStream stream(fd);
  // Cleared first, so that EISDIR can only come from the call below. The null result alone would
  // look like the end of input.
  errno = 0;
  EXPECT_EQ(readFields(&stream, " ", FIELD_RUNS, 0), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(stream.failed());
  ::close(fd);
#endif
}

TEST(FreeFields, NullDoesNothing) { freeFields(nullptr); }

}  // namespace

namespace {

// Lines of fields of every length from 0 to 70, so that fields and delimiters fall on
// every place of the 16- and 32-byte blocks, read through the stream and split by each
// of the library's scans, with and without a limit.
TEST(ReadFields, EveryScanSplitsFieldsOfEveryLength) {
  FieldSettingsGuard guard;
  std::mt19937 random(1213);
  TempDir dir;
  ScanKindGuard scanKindGuard;
  const std::vector<fields_internal::ScanKind> kinds = availableScanKinds();
  // Sets of two, one, four and twelve delimiters, one of them with a byte above 127.
  const char* const sets[] = {" \t", ",", "\x80,;:", ",;:|!@#$%^&*"};
  for (int round = 0; round < 400; ++round) {
    const std::string delimiters = sets[random() % 4];
    const bool runs = random() % 2;
    std::string text;
    std::vector<std::string> lines;
    for (int l = 0; l < 6; ++l) {
      std::string line;
      int fields = 1 + random() % 8;
      for (int f = 0; f < fields; ++f) {
        // Just one delimiter is put between fields; runs of them arise where a field has length 0.
        if (f > 0) line += delimiters[random() % delimiters.size()];
        int length = random() % 71;
        // None of these bytes is a delimiter or a line feed, so the lines are known exactly
        // without reading them back.
        for (int i = 0; i < length; ++i) line += "ab\xff\x90xyz"[random() % 7];
        if (random() % 40 == 0) line += '\0';
      }
      lines.push_back(line);
      text += line + "\n";
    }
    // Small line increments make a line arrive in many pieces, and 17 and 33 put the joins one
    // byte past a 16- or 32-byte block.
    fieldLineIncrement = std::vector<std::uint32_t>{2, 17, 33, 64, 16384}[random() % 5];
    // About a third of the rounds draw a limit from 0 to 4, where 0 again means none.
    const std::uint32_t limit = random() % 3 == 0 ? random() % 5 : 0;
    fields_internal::ScanKind kind = kinds[random() % kinds.size()];
    fields_internal::useScanKind(kind);
    int fd = platform::openForReading(dir.write("in", text).c_str());
    ASSERT_GE(fd, 0);
    {
      platform::InputStream stream(fd);
      for (const std::string& line : lines) {
        FieldRecordPtr record(
            readFields(&stream, delimiters.c_str(), runs ? FIELD_RUNS : 0, limit));
        ASSERT_TRUE(record);
        // The model gets the text up to the first NUL, as the record's text ends there. Without a
        // NUL, find returns npos and substr keeps the whole line.
        std::vector<std::string> expected = modelSplitTexts(
            line.substr(0, line.find('\0')), delimiters, runs ? FIELD_RUNS : 0, limit);
        ASSERT_EQ(fieldsOf(*record), expected) << "round " << round;
      }
    }
    ::close(fd);
  }
}

}  // namespace
