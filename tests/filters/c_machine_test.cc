// The C machine against a table of inputs and the output they must give, checked on
// the reference model and on the block machine, whole and one byte at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/filters/block_harness.h"
#include "tests/models/reference_filters.h"

namespace {

// Each row pairs a C source with the exact bytes the filter must give: text of comments and
// strings stays at its offset, while code and delimiters turn into blanks. A row is run through
// the reference model and then twice through the block machine, in one piece and in pieces of one
// byte. fastCprose makes a new machine on each call, so no row depends on the state another one
// left.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

const Case kCases[] = {
    {"empty input", "", ""},
    {"code keeps only its line breaks", "a;\r\nb = 1;\n", "  \r\n      \n"},
    {"empty block comment", "/**/", "    "},
    {"comment ends at the first star slash", "/***/x", "  *   "},
    {"stars before the closing one stay", "/****/x", "  **   "},
    {"star star slash", "/* a **/ b", "   a *    "},
    {"held star at the end is not written", "/* a *", "   a "},
    {"opening star does not close", "/*/ x */y", "  / x    "},
    {"comment across lines", "/*\n*/", "  \n  "},
    {"comments do not nest", "/* /* a */ b */", "   /* a        "},
    {"line break after a slash is blanked", "x/\ny", "    "},
    {"quote after a slash opens nothing", "a/\"b\"c", "     c"},
    {"division", "a /= 2;", "       "},
    {"line comment after code", "n = a/b; // ratio\n", "            ratio\n"},
    {"no line splicing in a line comment", "// hi\\\r\nx", "   hi\\\r\n "},
    {"escaped quote stays in the string", "p(\"a\\\"b\");\n", "   a\\\"b   \n"},
    {"string across lines", "\"a\nb\"", " a\nb "},
    {"apostrophe in a string is text", "s = \"it's\"; /* ok */\n",
     "     it's      ok   \n"},
    {"character literals are blank", "c='\\''; d='x\ny';", "                "},
    {"delimiters in a character literal", "'/*' x \"s\"", "        s "},
    {"lone slash", "/", " "},
    {"lone quote", "\"", " "},
    {"lone apostrophe", "'", " "},
    {"slash star", "/*", "  "},
    {"quote backslash", "\"\\", " \\"},
    {"end marker in a comment", "/* end \x1a more */", "   end "},
    {"end marker right after a held star", "/* a *\x1a/", "   a "},
    {"high bytes are ordinary", "\xff/*\xff\x80*/\xfe", "   \xff\x80   "},
    {"long runs in every state",
     std::string(40, 'x') + "/*" + std::string(40, 'c') + "*/\"" + std::string(40, 's') +
         "\"'" + std::string(40, 'k') + "'//" + std::string(40, 'l') + "\n",
     std::string(42, ' ') + std::string(40, 'c') + std::string(3, ' ') +
         std::string(40, 's') + std::string(45, ' ') + std::string(40, 'l') + "\n"},
};

TEST(CMachine, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(referenceCprose(c.input), c.expected);
    EXPECT_EQ(fastCprose(c.input), c.expected);
    // With one byte per call, a held star must outlive its call, which writes nothing; the next
    // call may then write two bytes.
    EXPECT_EQ(fastCprose(c.input, {1}), c.expected);
  }
}

}  // namespace
