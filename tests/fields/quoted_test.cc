// Quoted and escaped fields: the quoted scan inside makeFields, and decodeEscape.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "tests/models/escape_model.h"
#include "tests/models/split_model.h"
#include "tests/support/field_settings_guard.h"

namespace {

using namespace split_flags;

// A heap copy of `text` of exactly its size, so that ASan sees any access outside it.
char* exactHeapCopy(const std::string& text) {
  // The size counts the terminator, so the last byte that can be read is the '\0' itself. An empty
  // text still gets a block of one byte. The block comes from malloc because the tests that keep
  // it release it with std::free.
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

// Bytes shown with C escapes, for failure messages.
std::string shown(const std::string& bytes) {
  // Different byte strings give different results, since a backslash is doubled: the single byte
  // 0xe9 becomes \xe9, while the four characters \xe9 become \\xe9. That lets the random test
  // compare shown texts in place of the raw ones.
  std::string out;
  // The loop variable is unsigned because a plain char may be negative for bytes from 0x80 up; it
  // would then fail the range test correctly but print as ffffffe9 with %02x.
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Split cases

struct SplitCase {
  // Also becomes the test's name in gtest, so it must be unique in the table and made of letters
  // and digits.
  const char* name;
  std::string text;
  const char* delimiters;
  unsigned char flags;
  // The number of splits after which the rest stays whole, so limit 1 gives at most two fields; 0
  // sets no limit.
  std::uint32_t limit;
  // The texts as C strings, so a field whose decoded text holds a zero byte is listed only up to
  // that byte.
  std::vector<std::string> fields;
};

const char* const kBlanks = " \t";

// Shared by the tests of makeFields and of the split model, so a row changed here must hold for
// both. In AfterQuoteDroppedKeep the quote closes after c, x'y is dropped up to the blank, and z'
// starts a new field whose quote is not at its start and so is text. In LimitOnStrippedField the x
// is dropped and the remainder " d  e" follows "b c" directly. Where a delimiter is also a quote
// or the backslash, it splits when met outside a quote. "\x01" "8" is two literals because C++
// would otherwise read 8 as part of the hex escape.
const SplitCase kSplitCases[] = {
    // Each quote kind, keep and strip mode.
    {"SingleKeep", "a 'b c' d", kBlanks, RUNS | SQ, 0, {"a", "'b c'", "d"}},
    {"SingleStrip", "a 'b c' d", kBlanks, RUNS | SQ | STRIP, 0, {"a", "b c", "d"}},
    {"BackStrip", "a `b c` d", kBlanks, RUNS | BQ | STRIP, 0, {"a", "b c", "d"}},
    {"DoubleKeep", "a \"b c\" d", kBlanks, RUNS | DQ, 0, {"a", "\"b c\"", "d"}},
    {"DoubleStripAtLineEnd", "a \"b c\"", kBlanks, RUNS | DQ | STRIP, 0, {"a", "b c"}},
    {"QuoteKindNotEnabledIsText", "a `b c` d", kBlanks, RUNS | SQ | DQ | STRIP, 0,
     {"a", "`b", "c`", "d"}},
    {"OtherQuoteKindInsideIsText", "'a\"b c' d", kBlanks, RUNS | SQ | DQ | STRIP, 0,
     {"a\"b c", "d"}},
    {"EmptyQuote", "a '' b", kBlanks, RUNS | SQ | STRIP, 0, {"a", "", "b"}},
    {"NewlineRemovedBeforeScan", "'a b'\n", kBlanks, RUNS | SQ | STRIP, 0, {"a b"}},
    {"StripAloneChangesNothing", "'a b' \\n", kBlanks, RUNS | STRIP, 0,
     {"'a", "b'", "\\n"}},

    // After a closing quote, text up to the delimiter is dropped in both modes.
    {"AfterQuoteDroppedStrip", "a 'b c'x d", kBlanks, RUNS | SQ | STRIP, 0,
     {"a", "b c", "d"}},
    {"AfterQuoteDroppedKeep", "a 'b c'x'y z' d", kBlanks, RUNS | SQ, 0,
     {"a", "'b c'", "z'", "d"}},
    {"QuoteOnlyOpensAtFieldStart", "a x'b c' d", kBlanks, RUNS | SQ | STRIP, 0,
     {"a", "x'b", "c'", "d"}},

    // Shell quotes: anywhere in a field, and the field goes on.
    {"ShellWithSingle", "a x'b c' d", kBlanks, RUNS | SQ | SHELL | STRIP, 0,
     {"a", "xb c", "d"}},
    {"ShellAdjacentQuotes", "a 'b c''d e' f", kBlanks, RUNS | SHELL | STRIP, 0,
     {"a", "b cd e", "f"}},
    {"ShellAloneEnablesAllThree", "x'b c'y\"d e\"`f g`", kBlanks, RUNS | SHELL | STRIP, 0,
     {"xb cyd ef g"}},
    {"ShellAloneKeep", "x'b c'y\"d e\"`f g` h", kBlanks, RUNS | SHELL, 0,
     {"x'b c'y\"d e\"`f g`", "h"}},
    {"ShellWithDoubleOnly", "'a b' x\"c d\"", kBlanks, RUNS | SHELL | DQ | STRIP, 0,
     {"'a", "b'", "xc d"}},

    // Unterminated quotes run to the end of the line, delimiters included.
    {"UnterminatedStrip", "a 'b c", kBlanks, RUNS | SQ | STRIP, 0, {"a", "b c"}},
    {"UnterminatedKeep", "a 'b c", kBlanks, RUNS | SQ, 0, {"a", "'b c"}},

    // Without runs, and delimiters that are quote characters or the backslash.
    {"CommasInsideQuote", "a,'b,c',d", ",", SQ | STRIP, 0, {"a", "b,c", "d"}},
    {"EmptyFieldsWithoutRuns", ",'',,", ",", SQ | STRIP, 0, {"", "", "", ""}},
    {"QuoteCharAsDelimiter", "a'b'c", "'", SQ | STRIP, 0, {"a", "b", "c"}},
    {"QuoteCharAsDelimiterWithRuns", "''a b''", "'", RUNS | SHELL | STRIP, 0, {"a b"}},
    {"QuoteCharAsDelimiterInsideOtherQuote", "'a\"b'\"c", "\"", SHELL | STRIP, 0,
     {"a\"b", "c"}},
    {"BackslashAsDelimiter", "a\\b\\\\c", "\\", BS | STRIP, 0, {"a", "b", "", "c"}},

    // Backslash escapes.
    {"EscapedBlankKeep", "a\\ b c", kBlanks, RUNS | BS, 0, {"a\\ b", "c"}},
    {"EscapedBlankStrip", "a\\ b c", kBlanks, RUNS | BS | STRIP, 0, {"a b", "c"}},
    {"NewlineEscape", "a\\nb c", kBlanks, RUNS | BS | STRIP, 0, {"a\nb", "c"}},
    {"NoTabEscape", "a\\tb", kBlanks, RUNS | BS | STRIP, 0, {"atb"}},
    {"HexEscapeStrip", "a\\x41b c", kBlanks, RUNS | BS | STRIP, 0, {"aAb", "c"}},
    {"HexEscapeKeep", "a\\x41b c", kBlanks, RUNS | BS, 0, {"a\\x41b", "c"}},
    {"OctalStopsAtEight", "\\18 \\777\\101 \\351", kBlanks, RUNS | BS | STRIP, 0,
     {"\x01" "8", "\xff" "A", "\xe9"}},
    {"DecodedZeroEndsText", "a\\0b c", kBlanks, RUNS | BS | STRIP, 0, {"a", "c"}},
    {"TrailingBackslashDroppedKeep", "a\\", kBlanks, RUNS | BS, 0, {"a"}},
    {"TrailingBackslashDroppedStrip", "a b\\", kBlanks, RUNS | BS | STRIP, 0, {"a", "b"}},
    {"TrailingBackslashInQuoteDropped", "'a\\", kBlanks, RUNS | SQ | BS | STRIP, 0, {"a"}},
    {"TrailingBackslashInQuoteKept", "'a\\", kBlanks, RUNS | SQ | STRIP, 0, {"a\\"}},
    {"BackslashOutsideIsTextWithoutEscapes", "a\\ b c", kBlanks, RUNS | SQ, 0,
     {"a\\", "b", "c"}},

    // Backslashes inside quotes.
    {"InQuoteWithoutEscapesKeep", "'a\\bc' d", kBlanks, RUNS | SQ, 0, {"'a\\bc'", "d"}},
    {"InQuoteWithoutEscapesStrip", "'a\\bc' d", kBlanks, RUNS | SQ | STRIP, 0,
     {"a\\bc", "d"}},
    {"BackslashProtectsQuoteWithoutEscapes", "'a\\'b' d", kBlanks, RUNS | SQ | STRIP, 0,
     {"a\\'b", "d"}},
    {"EscapedQuoteStrip", "'a\\'b' d", kBlanks, RUNS | SQ | BS | STRIP, 0, {"a'b", "d"}},
    {"EscapedQuoteKeep", "'a\\'b' d", kBlanks, RUNS | SQ | BS, 0, {"'a\\'b'", "d"}},
    {"EscapeInsideQuoteDecoded", "\"a\\x41\\n\" b", kBlanks, RUNS | DQ | BS | STRIP, 0,
     {"aA\n", "b"}},
    {"EscapedQuoteOpensNothing", "\\'a b' c", kBlanks, RUNS | SQ | BS | STRIP, 0,
     {"'a", "b'", "c"}},
    {"EscapeAfterClosingQuoteIsDropped", "'a'\\ b", kBlanks, RUNS | SQ | BS | STRIP, 0,
     {"a", "b"}},

    // Limits: the last field holds its own text, then the rest of the line unsplit.
    {"LimitAfterQuotedField", "'a b'   c d", kBlanks, RUNS | SQ | STRIP, 1, {"a b", "c d"}},
    {"LimitOnStrippedField", "a 'b c'x d  e", kBlanks, RUNS | SQ | STRIP, 1,
     {"a", "b c d  e"}},
    {"LimitOnKeptFieldAfterDrop", "a 'b c'x d  e", kBlanks, RUNS | SQ, 1,
     {"a", "'b c' d  e"}},
    {"LimitOnDecodedField", "a b\\x41c d 'e", kBlanks, RUNS | BS | STRIP, 1,
     {"a", "bAc d 'e"}},
    {"LimitOnUncompactedField", "a 'b c' 'd e'", kBlanks, RUNS | SHELL, 1,
     {"a", "'b c' 'd e'"}},
    {"LimitInsideUnterminatedQuote", "a 'b c d", kBlanks, RUNS | SQ | STRIP, 1,
     {"a", "b c d"}},
    {"LimitWithoutRuns", "'a',b,,c", ",", SQ | STRIP, 2, {"a", "b", ",c"}},
    {"LimitAboveFieldCount", "'a b' c", kBlanks, RUNS | SQ | STRIP, 5, {"a b", "c"}},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SplitCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class QuotedSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(QuotedSplit, MakesTheseFields) {
  const SplitCase& c = GetParam();
  char* text = exactHeapCopy(c.text);
  // With 1 as the second argument the block belongs to the record, so this test must not free it.
  FieldRecordPtr record(makeFields(text, 1, c.delimiters, c.flags, c.limit));
  ASSERT_NE(record, nullptr);
  std::vector<std::string> fields;
  // Each field is copied up to its terminating zero.
  for (std::uint32_t i = 0; i < record->count; ++i) fields.emplace_back(record->fields[i]);
  // The pointer array has one slot more than count, which holds the null end mark.
  EXPECT_EQ(record->fields[record->count], nullptr);
  EXPECT_EQ(fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedSplit, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           // Replaces gtest's numeric suffixes, so that a single case can be
                           // picked by name with a filter.
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------
// decodeEscape

struct EscapeCase {
  std::string source;  // the text after the backslash
  // The backslash itself is not counted: "x4fe" gives 3, for x and two hex digits.
  int count;           // characters consumed, in both modes
  // The low eight bits of the value: octal 777 is 511 and gives 255, and octal 400 is 256 and
  // gives 0.
  unsigned char byte;  // what strip mode writes
};

// At most three octal digits or two hex digits are taken, so "1234" stops after 123, which is 64 +
// 16 + 3 = 83. A digit outside the base ends the number early: "18" gives 1 after one character.
// An x with no hex digit behind it consumes only itself and gives 0. Letters without a meaning,
// such as t and e, stand for themselves.
const EscapeCase kEscapeCases[] = {
    {"a", 1, 7},          {"b", 1, 8},         {"f", 1, 12},       {"n", 1, 10},
    {"r", 1, 13},         {"v", 1, 11},        {"t", 1, 't'},      {"e", 1, 'e'},
    {"8", 1, '8'},        {"\\", 1, '\\'},     {"'", 1, '\''},     {" ", 1, ' '},
    {"\xe9", 1, 0xe9},    {"0", 1, 0},         {"09", 1, 0},       {"18", 1, 1},
    {"123", 3, 83},       {"1234", 3, 83},     {"777", 3, 255},    {"400", 3, 0},
    {"4001", 3, 0},       {"x4fe", 3, 79},     {"XAF", 3, 175},    {"xG", 1, 0},
    {"x", 1, 0},          {"X7", 2, 7},        {"xfF", 3, 255},    {"x0g", 2, 0},
};

TEST(DecodeEscape, StripWritesTheOneByteTheEscapeStandsFor) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(shown(c.source));
    char* source = exactHeapCopy(c.source);
    char out[8];
    // The filler marks bytes that were not written. No case expects '#' as its byte, so it can't
    // be mistaken for output.
    std::memset(out, '#', sizeof out);
    char* cursor = out;
    EXPECT_EQ(decodeEscape(source, &cursor, 1), c.count);
    EXPECT_EQ(cursor, out + 1);
    // The cast keeps bytes such as 0xe9 from comparing as negative numbers where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(out[0]), c.byte);
    EXPECT_EQ(out[1], '#');
    std::free(source);
  }
}

TEST(DecodeEscape, KeepWritesTheEscapeAsWritten) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(shown(c.source));
    char* source = exactHeapCopy(c.source);
    char out[8];
    std::memset(out, '#', sizeof out);
    char* cursor = out;
    EXPECT_EQ(decodeEscape(source, &cursor, 0), c.count);
    // The source starts after the backslash, so decodeEscape has to write that character itself;
    // for "4001" the result is \400, four bytes, which is the longest output here.
    std::string expected = "\\";
    expected.append(c.source, 0, static_cast<std::size_t>(c.count));
    EXPECT_EQ(std::string(out, cursor), expected);
    EXPECT_EQ(*cursor, '#');
    std::free(source);
  }
}

// The escape model that the split model and the fuzz targets rely on gives the same.
TEST(EscapeModel, AgreesWithTheEscapeCases) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(shown(c.source));
    int consumed = 0;
    // The expected string is built with an explicit length, so that a decoded zero counts as one
    // character and not as an empty string.
    EXPECT_EQ(modelEscape(c.source, true, &consumed), std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(consumed, c.count);
    std::string kept = "\\";
    kept.append(c.source, 0, static_cast<std::size_t>(c.count));
    EXPECT_EQ(modelEscape(c.source, false, &consumed), kept);
    EXPECT_EQ(consumed, c.count);
  }
}

TEST(DecodeEscape, KeepModeCopiesInPlaceBehindTheSource) {
  char text[] = "ab\\123z";
  char* cursor = text;  // two bytes before the backslash
  // Source and target overlap. The four bytes \123 go to positions 0 to 3, and position 3 held the
  // digit 1, so each source byte must be read before the write reaches it. A forward copy does
  // that.
  EXPECT_EQ(decodeEscape(text + 3, &cursor, 0), 3);
  EXPECT_EQ(cursor, text + 4);
  EXPECT_EQ(std::string(text, cursor), "\\123");
}

// ---------------------------------------------------------------------------------
// The split model (tests/models/split_model.h) against the cases above.

TEST(QuotedModel, AgreesWithTheSplitCases) {
  // The random test takes its expected results from the model, so this ties the model to results
  // written by hand.
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modelSplitTexts(c.text, c.delimiters, c.flags, c.limit), c.fields);
  }
}

// ---------------------------------------------------------------------------------
// Random lines, flags, limits and delimiter sets.

TEST(QuotedSplitRandom, MatchesModelAndKeepsFieldsInsideTheLine) {
  // The loop assigns fieldSlotIncrement, which lives outside this test, so the guard stands before
  // the first write and outlives the last.
  FieldSettingsGuard guard;
  // The fixed seed gives the same rounds in every run. Adding or removing a draw changes all the
  // rounds after it.
  std::mt19937 random(20240605);
  // Repeated characters come up more often: three backslashes, two each of a, blank and comma. The
  // digits and hex letters let escapes of varying length arise, and 8 ends an octal one. There is
  // no zero byte and no newline, so the line's first zero is its terminator and a newline can only
  // be the last character.
  const std::string alphabet = std::string("aab  ,,'\"`\\\\\\x0718Xfn\t") + "\xe9";
  const char* const delimiterSets[] = {" ",  " \t", ",",  "'",  "\\",
                                       "\"`", "",   "a,", "\xe9"};
  const std::uint32_t slotIncrements[] = {1, 2, 20};

  for (int round = 0; round < 30000; ++round) {
    std::string line;
    for (int length = random() % 21; length > 0; --length) {
      line += alphabet[random() % alphabet.size()];
    }
    if (random() % 4 == 0) line += '\n';
    const std::string delimiters = delimiterSets[random() % std::size(delimiterSets)];
    // The cast keeps eight random bits, so every combination of flags can occur.
    const unsigned char flags = static_cast<unsigned char>(random());
    // Half of the rounds have no limit, the others one from 1 to 4.
    const std::uint32_t limit = random() % 2 ? 0 : 1 + random() % 4;
    const int ownsText = random() % 2;
    // The model is not given this value, so a result that depended on it would show up as a
    // mismatch.
    fieldSlotIncrement = slotIncrements[random() % std::size(slotIncrements)];
    SCOPED_TRACE("line \"" + shown(line) + "\" delimiters \"" + shown(delimiters) +
                 "\" flags " + std::to_string(flags) + " limit " +
                 std::to_string(limit));

    char* block = exactHeapCopy(line);
    FieldRecordPtr record(makeFields(block, ownsText, delimiters.c_str(), flags, limit));
    ASSERT_NE(record, nullptr);
    // Field positions are measured from the buffer they point into: the record's own when it owns
    // the text, else the caller's block.
    const char* base = ownsText ? record->lineBuffer : block;
    std::string original = line;
    // One final newline is removed before the scan, so offsets and the end n refer to the line
    // without it.
    if (!original.empty() && original.back() == '\n') original.pop_back();
    const std::size_t n = original.size();

    // Fields lie inside the text, in order and without overlap; the array ends in null.
    const std::vector<ModelField> model = modelSplit(line, delimiters, flags, limit);
    // Fatal on a mismatch, because the loop below indexes the model by the record's count.
    ASSERT_EQ(record->count, model.size());
    EXPECT_EQ(record->fields[record->count], nullptr);
    const char* previousEnd = nullptr;
    for (std::uint32_t i = 0; i < record->count; ++i) {
      const char* field = record->fields[i];
      ASSERT_NE(field, nullptr);
      ASSERT_GE(field, base);
      // The end itself is allowed: "a," split at commas without runs has an empty second field at
      // offset 2, on the terminator. These checks are fatal because strlen must not run on a
      // pointer outside the text.
      ASSERT_LE(field, base + n);
      const char* end = field + std::strlen(field);
      EXPECT_LE(end, base + n);
      if (previousEnd != nullptr) {
        // Strictly greater, because previousEnd is the earlier field's terminating zero and the
        // next field can't share that byte.
        EXPECT_GT(field, previousEnd);
      }
      previousEnd = end;

      // Where the field starts, where its text may end at the latest, and its text.
      EXPECT_EQ(static_cast<std::size_t>(field - base), model[i].start) << "field " << i;
      // An upper bound and not an exact end, since stripping quotes and decoding escapes shorten
      // the text in place.
      EXPECT_LE(end, base + model[i].end) << "field " << i;
      EXPECT_EQ(shown(field), shown(model[i].text)) << "field " << i;
    }

    // Keep mode that drops nothing (no quote that can close before the field's end,
    // no backslash at the line's end): every field is the line's own bytes in place,
    // and only delimiters lie between them.
    const bool dropsText = (flags & (SQ | BQ | DQ)) && !(flags & SHELL);
    const bool dropsBackslash = (flags & BS) && !original.empty() && original.back() == '\\';
    if (!(flags & STRIP) && !dropsText && !dropsBackslash) {
      // The first byte of the line not yet accounted for. For "a  b" with runs, the first field
      // moves it to 1, bytes 1 and 2 must be delimiters, and the second field moves it to 4, the
      // end.
      std::size_t at = 0;
      for (std::uint32_t i = 0; i < record->count; ++i) {
        const std::size_t start = record->fields[i] - base;
        const std::string text = record->fields[i];
        for (; at < start; ++at) {
          EXPECT_NE(delimiters.find(original[at]), std::string::npos) << "at " << at;
        }
        EXPECT_EQ(shown(text), shown(original.substr(start, text.size())));
        at = start + text.size();
        // Without runs exactly one delimiter separates two fields, so the next one starts right
        // behind it; two adjacent delimiters have an empty field between them.
        if (!(flags & RUNS) && i + 1 < record->count) {
          EXPECT_EQ(record->fields[i + 1] - base, static_cast<std::ptrdiff_t>(at + 1));
        }
      }
      for (; at < n; ++at) {
        EXPECT_NE(delimiters.find(original[at]), std::string::npos) << "at " << at;
      }
      if (!(flags & RUNS)) {
        // A delimiter at the end opens one more empty field there, so no bytes are left over after
        // the last field.
        EXPECT_EQ(at, n) << "without runs the fields reach the end";
      }
    }
    // Comes after the last read of a field, because the fields of a record that does not own its
    // text point into this block.
    if (!ownsText) std::free(block);
    // The EXPECT checks let a round go on, so this stops after the first bad one and its trace is
    // not buried under later failures.
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
