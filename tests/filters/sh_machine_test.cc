// The shell machine against a table of inputs and the output they must give, checked
// on the reference model and on the block machine, whole and one byte at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/filters/block_harness.h"
#include "tests/models/reference_filters.h"

namespace {

// Each row gives a shell source and the exact output expected from the reference model and from
// the block machine, whole and bytewise. Comment and string text stays in place and the rest is
// blanked, with line breaks kept unless a dollar takes them. Nothing is held back, so an output is
// as long as its input up to byte 26.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// A dollar outside strings takes exactly one byte and blanks it, whatever it is. In "${#v}" it
// takes the brace, so the hash opens a comment and "v}" is kept. After "$\" the line feed is an
// ordinary one and stays, while in "x=$" the line feed itself is taken and becomes a blank. A
// backslash also takes one byte, but leaves a CR or LF standing.
const Case kCases[] = {
    {"empty input", "", ""},
    {"dollar in a string is text", "echo \"hi $USER\" # greet\n",
     "      hi $USER    greet\n"},
    {"hash inside a word opens a comment", "a#b\nc", "  b\n "},
    {"comment keeps its CR", "#a\r\nb", " a\r\n "},
    {"dollar hash opens no comment", "$#\n", "  \n"},
    {"line break after a dollar is blanked", "x=$\ny", "     "},
    {"only one byte after a dollar is taken", "${#v}\nz", "   v}\n "},
    {"dollar apostrophe opens nothing", "$'x'", "    "},
    {"dollar quote opens nothing", "echo $\"a\" b", "          b"},
    {"dollar backslash escapes nothing", "$\\\nx", "  \n "},
    {"escaped line break stays", "\\\nx", " \n "},
    {"escaped CR stays", "\\\r\n", " \r\n"},
    {"escaped hash", "\\#x", "   "},
    {"escaped quote", "\\\"x", "   "},
    {"escaped backslash", "\\\\x", "   "},
    {"escaped quote in a string", "\"a\\\"b\"", " a\\\"b "},
    {"escaped apostrophe in a string", "'a\\'b'", " a\\'b "},
    {"quote inside apostrophes", "'a\"b'", " a\"b "},
    {"apostrophe inside quotes", "\"a'b\"", " a'b "},
    {"string across lines", "'a\nb'", " a\nb "},
    {"word apostrophe opens a string", "it's\n", "   s\n"},
    {"backquote has no role", "`ls` # x", "       x"},
    {"lone backslash", "\\", " "},
    {"lone hash", "#", " "},
    {"lone dollar", "$", " "},
    {"lone quote", "\"", " "},
    {"lone apostrophe", "'", " "},
    {"end marker in a comment", "# a \x1a b", "  a "},
    {"high bytes are ordinary", "\xff#\xfe\n", "  \xfe\n"},
    {"long runs in every state",
     std::string(40, 'x') + "#" + std::string(40, 'c') + "\n'" + std::string(40, 'a') +
         "'\"" + std::string(40, 'q') + "\"",
     std::string(41, ' ') + std::string(40, 'c') + "\n " + std::string(40, 'a') + "  " +
         std::string(40, 'q') + " "},
};

TEST(ShMachine, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(referenceShprose(c.input), c.expected);
    EXPECT_EQ(fastShprose(c.input), c.expected);
    EXPECT_EQ(fastShprose(c.input, {1}), c.expected);
  }
}

}  // namespace
