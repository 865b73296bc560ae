#!/usr/bin/env python3
"""Which words spellcheck/prose-spellcheck checks: the shapes it skips, the names of
the code it accepts, its word lists, and how it treats files it cannot classify,
standard input and the C++ file name extensions.

Usage: words_test.py SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
"""

import io
import random
import sys
from contextlib import redirect_stderr

from harness import Fixture, main, run_here as run, words_of

# Each row: what the text shows, the prose (one line of a comment), and the words of
# it that are checked and misspelled. 'wrod' stands for a misspelling, to be
# reported wherever it is taken for a word of prose.
C_SHAPES = [
    ("underscore", "wrod_count", []),
    ("digit", "wrod2 2wrod", []),
    ("digit in a hyphenated name", "x86_64-lnux-gnu", []),
    ("hexadecimal number", "0xwrodbeef", []),
    ("camelCase", "wrodCount WrodCount", []),
    ("capitals inside", "GnuWROD LibWrod", []),
    ("short abbreviation", "WRD WRDS WROD's", []),
    ("long capitals are a name", "WRODWRODS", []),
    ("option", "-lwrod --wrod-flag (-Wwrod)", []),
    ("absolute path", "/usr/lib/wrod", []),
    ("relative path", "./wrod ../wrod ~/wrod wrod/wrod/wrod", []),
    ("word/word is two words", "wrod/teh", ["wrod", "teh"]),
    ("file name", "wrod.h libwrod.so.1 (wrod.c)", []),
    ("file extension", "(.wrod) *.wrod", []),
    ("file name pattern", "wrod* lib*.wrod", []),
    ("emphasis is prose", "*wrod*", ["wrod"]),
    ("URL", "https://wrod.example/wrod <ftp://wrod.example>", []),
    ("web address", "www.wrod.example", []),
    ("e-mail address", "<wrod@wrod.example> wrod@localhost", []),
    ("printf conversion", "%lld %wrod", []),
    ("escape", "wrod\\nteh \\twrod", ["wrod"]),
    ("documentation command", "\\brief @wrod", []),
    ("hyphenated words", "well-wrod re-teh", ["wrod", "teh"]),
    ("an ordinal after a letter", "the N-th and i-th, wrod-th", ["wrod", "th"]),
    ("capitalised word", "Wrod", ["Wrod"]),
    ("sentence punctuation", "(wrod), \"teh\".", ["wrod", "teh"]),
]

SHELL_SHAPES = [
    ("variable", "$wrod $1wrod", []),
    ("braced variable", "${wrod} ${wrod:-teh}", []),
    ("command substitution", "$(wrod)", []),
    ("name made with a variable", "lib${wrod}wrod", []),
    ("path with a variable", "$prefix/wrod ${libdir}/wrod", []),
    ("option with a variable", "-L${wrod}", []),
    ("file name with a variable", "libwrod${VERSION}.a", []),
    ("word after a variable", "${wrod} wrod", ["wrod"]),
]


class SkippedShapes(Fixture):
    TABLES = {"shapes.c": ("/* ", " */", C_SHAPES),
              "shapes.sh": ("# ", "", SHELL_SHAPES),
              "strings.sh": ('echo "', '"', SHELL_SHAPES)}

    def test_tables(self):
        got = self.check_files({
            name: "".join(f"{opener}{prose}{closer}\n" for _, prose, _ in table)
            for name, (opener, closer, table) in self.TABLES.items()})
        for name, (_, _, table) in self.TABLES.items():
            words = {}
            for report in got[name]:
                _, line, _, word = report.split(":", 3)
                words.setdefault(int(line), []).append(word.strip())
            for number, (what, prose, want) in enumerate(table, 1):
                with self.subTest(what, file=name, prose=prose):
                    self.assertEqual(words.get(number, []), want)


class CodeNames(Fixture):
    C_CODE = ("struct wrodbox { int wrodcount; char *__wrodbuf; };\n"
              "#define WRODMAX 3\n")
    # Each row: the prose, and whether it is taken for a name of the code.
    FORMS = [
        ("wrodcount", True),
        ("Wrodcount", True),
        ("WRODCOUNT", True),
        ("wrodcount's", True),
        ("wrodcount\u2019s", True),
        ("wrodbox'd", True),
        ("wrodbox'ed", True),
        ("wrodbox'ing", True),
        ("wrodbuf", True),
        ("WRODBUF", True),
        ("WRODMAX", True),
        # The parts of a name are accepted in any case: WRODMAX, Wrodmax, wrodmax.
        ("wrodmax", True),
        ("wrodcounts", False),
        ("wrodcount'x", False),
        ("WRODCOUNTS", True),  # a word in capitals is taken for a name
        ("wrodcoun", False),
    ]

    def test_forms_of_a_name(self):
        prose = "".join(f"/* {word} */\n" for word, _ in self.FORMS)
        got = self.check_files({"forms.c": self.C_CODE + prose})["forms.c"]
        reported = [report.split(": ", 1)[1] for report in got]
        for word, is_name in self.FORMS:
            with self.subTest(word):
                self.assertEqual(word not in reported, is_name, got)

    def test_a_name_in_prose_only_is_no_name(self):
        got = self.check_files({"prose.c": '/* wrodzz */\nchar *s = "wrodzz";\n'})
        self.assertEqual(got["prose.c"], ["prose.c:1:4: wrodzz",
                                          "prose.c:2:12: wrodzz"])

    def test_names_of_the_other_files_of_the_run_are_no_names(self):
        got = self.check_files({"uses.c": "/* See wrodhelper and wrodflag. */\n",
                                "defines.c": "int wrodhelper(void);\n",
                                "defines.sh": "wrodflag=1\n"})
        self.assertEqual(got["uses.c"], ["uses.c:1:8: wrodhelper",
                                         "uses.c:1:23: wrodflag"])

    def test_shell_names(self):
        got = self.check_files({"names.sh": '#!/bin/sh\nwrodvar=1\nwrodcmd() { :; }\n'
                                "# wrodvar is set; wrodcmd runs; wrodzz is neither\n"})
        self.assertEqual(got["names.sh"], ["names.sh:4:33: wrodzz"])


class WordLists(Fixture):
    def test_bundled_list(self):
        got = self.check_files({"lists.c": "/* reentrant Reentrant REENTRANT typedefs "
                                "malloc'd fgetpos tmpnam's zlib gzip errno sed ok "
                                "*/\n"})
        self.assertEqual(got["lists.c"], [])

    def test_project_list_beside_the_file(self):
        text = "/* frobwrod frobwrods */\n"
        got = self.check_files({"here/a.c": text, "there/b.c": text,
                                "here/.prose-words": "# the project's own words\n"
                                "frobwrod\n\n"})
        self.assertEqual(got, {"here/a.c": ["here/a.c:1:13: frobwrods"],
                               "there/b.c": ["there/b.c:1:4: frobwrod",
                                             "there/b.c:1:13: frobwrods"]})

    def test_project_list_for_standard_input(self):
        self.write(".prose-words", "frobwrod\n")
        status, out, _ = run(["-c", "-"], self.dir, b"/* Frobwrod */\n")
        self.assertEqual((status, out), (0, ""))

    def test_user_list(self):
        name = self.write("a.c", "/* frobwrod frobwrods */\n")
        self.write("mine.dic", "frobwrod\n")
        for options in ([], ["--no-suggestions"]):
            with self.subTest(options=options):
                status, out, _ = run([*options, "-p", "mine.dic", name], self.dir)
                self.assertEqual((status, words_of(out)),
                                 (1, [f"{name}:1:13: frobwrods"]))

    def test_user_list_missing(self):
        name = self.write("a.c", "/* teh */\n")
        status, out, err = run(["-p", "missing.dic", name], self.dir)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("missing.dic", err)


class Files(Fixture):
    def test_unclassifiable_file_is_skipped(self):
        first = self.write("a.c", "/* teh */\n")
        self.write("notes.txt", "teh\n")
        last = self.write("b.sh", "# wrod\n")
        status, out, err = run(["--no-suggestions", first, "notes.txt", "missing.c",
                                last], self.dir)
        self.assertEqual(status, 2)
        self.assertEqual(words_of(out), [f"{first}:1:4: teh", f"{last}:1:3: wrod"])
        self.assertEqual(err.splitlines(), [
            "prose-spellcheck: notes.txt: cannot tell C from shell; use -c or -s",
            "prose-spellcheck: missing.c: No such file or directory"])

    def standard_input(self, data, forced=None):
        """The lines for standard input holding data, and the errors."""
        stdin = sys.stdin
        sys.stdin = io.TextIOWrapper(io.BytesIO(data))
        try:
            with redirect_stderr(io.StringIO()) as err:
                from prose_spellcheck.sources import load_source
                if load_source("-", forced) is None:
                    return None, err.getvalue()
            sys.stdin = io.TextIOWrapper(io.BytesIO(data))
            return self.checker.lines(["-"], forced=forced)["-"], err.getvalue()
        finally:
            sys.stdin = stdin

    def test_standard_input(self):
        text = b"# teh\n// wrod\n"
        for flag, want in (("cprose", ["-:2:4: wrod"]), ("shprose", ["-:1:3: teh"])):
            with self.subTest(flag):
                self.assertEqual(self.standard_input(text, flag), (want, ""))

    def test_standard_input_by_its_first_line(self):
        self.assertEqual(self.standard_input(b"#!/bin/sh\n# teh\n"),
                         (["-:2:3: teh"], ""))

    def test_standard_input_unclassifiable(self):
        lines, err = self.standard_input(b"teh\n")
        self.assertIsNone(lines)
        self.assertIn("-: cannot tell C from shell", err)

    def test_c_plus_plus_extensions(self):
        # '//' opens a comment in C only; '#' in the shell only.
        names = [self.write("x" + extension, "# teh\n// wrod\n")
                 for extension in (".cc", ".cpp", ".cxx", ".hpp", ".hh", ".CPP")]
        status, out, _ = run(["--no-suggestions", *names], self.dir)
        self.assertEqual(words_of(out), [f"{name}:2:4: wrod" for name in names])

    def test_missing_dictionary(self):
        name = self.write("a.c", "/* teh */\n")
        for options in ([], ["--no-suggestions"]):
            with self.subTest(options=options):
                status, out, err = run([*options, "-d", "xx_XX", name], self.dir)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("prose-spellcheck: hunspell -d xx_XX failed:", err)

    def test_suggestions(self):
        got = self.check_files({"a.c": "/* wrods and wrods */\n"}, suggest=True)
        lines = got["a.c"]
        self.assertEqual(len(lines), 2)
        self.assertRegex(lines[0], r"^a\.c:1:4: wrods \(.*\bwords\b.*\)$")
        self.assertEqual(lines[0].split(" ", 1)[1], lines[1].split(" ", 1)[1])

    def test_no_suggestions(self):
        self.assertEqual(self.check_files({"a.c": "/* wrods */\n"}),
                         {"a.c": ["a.c:1:4: wrods"]})


class RandomProse(Fixture):
    """Files made of random comments, strings and code: every misspelling put into
    the prose as a word is reported once at its line and column, and nothing else,
    whatever shapes, multi-byte characters and blanked line breaks surround it."""

    WORDS = ["the", "buffer", "is", "read", "twice", "file", "Returns", "zero"]
    SEPARATORS = [" ", "  ", "\t", ", ", " \u2192 ", ". ", " (", ") "]
    # Shapes around a misspelling, which hide it.
    SHAPES = ["{}_len", "{}2", "x{}Y", "-l{}", "--{}", "/usr/{}", "{}.h", "*.{}",
              "https://{}.example", "{}@localhost", "%{}", "\\{}", "@{}", "{}*"]

    def misspelling(self, rng):
        return "zq" + "".join(rng.choice("aeiourstnlm") for _ in range(5))

    def make_file(self, rng):
        """Returns the text of a C file and the places of its misspellings, each
        with its column in bytes and in characters."""
        text, line, column, chars, places = [], 1, 1, 1, set()

        def put(piece):
            nonlocal line, column, chars
            for char in piece:
                text.append(char)
                if char == "\n":
                    line, column, chars = line + 1, 1, 1
                else:
                    column, chars = column + len(char.encode()), chars + 1

        for _ in range(rng.randrange(1, 8)):
            kind = rng.randrange(3)
            if kind == 0:
                put(rng.choice(["int v = 4 /\n  2;", "char c = '\n';", "f();"]) + " ")
                continue
            put("/* " if kind == 1 else 's = "')
            for _ in range(rng.randrange(1, 10)):
                choice = rng.randrange(3)
                if choice == 0:
                    word = self.misspelling(rng)
                    places.add((line, column, chars, word))
                    put(word)
                elif choice == 1:
                    put(rng.choice(self.SHAPES).format(self.misspelling(rng)))
                else:
                    put(rng.choice(self.WORDS))
                put(rng.choice(self.SEPARATORS))
            put(" */\n" if kind == 1 else '";\n')
        return "".join(text), places

    def test_random_files(self):
        rng = random.Random(15)
        files, places = {}, set()
        for number in range(40):
            text, found = self.make_file(rng)
            files[f"r{number}.c"] = text
            places |= {(f"r{number}.c", *place) for place in found}
        for columns, want in (
                ("bytes", {(n, line, col, w) for n, line, col, _, w in places}),
                ("chars", {(n, line, col, w) for n, line, _, col, w in places})):
            with self.subTest(columns=columns):
                lines = [line for found in self.check_files(
                    files, chars=columns == "chars").values() for line in found]
                got = set()
                for report in lines:
                    name, line, column, word = report.split(":", 3)
                    got.add((name, int(line), int(column), word.strip()))
                self.assertEqual(len(got), len(lines), "a place reported twice")
                self.assertEqual(got, want)


if __name__ == "__main__":
    sys.exit(main(__doc__))
