#!/usr/bin/env python3
"""The rules that keep prose-spellcheck's reports to real misspellings, and its
pre-pass that keeps the filters in step: each case is a file with prose that must
pass and a real misspelling ('recieve') beside it that must still be reported at
its line and byte column.

Usage: rules_test.py SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SPELLCHECK, CPROSE, SHPROSE = (sys.argv[1:4] + [None] * 3)[:3]


def run(args, cwd):
    env = dict(os.environ, CPROSE=CPROSE, SHPROSE=SHPROSE)
    done = subprocess.run([sys.executable, SPELLCHECK, "--no-suggestions", *args],
                          cwd=cwd, env=env, capture_output=True, check=False)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def place_of(text, word, nth=1):
    """line:column (bytes) of the nth occurrence of word in text."""
    data, at = text.encode(), -1
    for _ in range(nth):
        at = data.index(word.encode(), at + 1)
    line = data.count(b"\n", 0, at) + 1
    column = at - (data.rfind(b"\n", 0, at) + 1) + 1
    return f"{line}:{column}"


# Each row: what the case shows, the file name, and its text. The text holds
# exactly one 'recieve', which is reported; every other word passes.
CASES = [
    ("parts of the code's names", "parts.c",
     "int VT_WAITACTIVE, fwCdevIso;\n/* the vt and its iso Cdev; waitactive */\n"
     "/* recieve */\n"),
    ("copyright, author and e-mail lines", "names.c",
     "/* Copyright (C) 2020 Zbigniew Qwertzuiop\n * Author: Xaverius Plomk\n"
     " * Bugs to Jorund Vesk <jv@example.org>\n * recieve the data */\n"),
    ("modelines", "mode.c",
     "/* vim: set sw=4 noet tw=80: */\n// -*- mode: c; indent-tabs-mode: nil -*-\n"
     "/* recieve */\n"),
    ("a word hyphenated across a line break", "hyphen.c",
     "/* the Linux Foundation Consor-\n * tium; a well-\n * known name; recie-\n"
     " * ve */\n"),
    ("shell strings without a blank", "nospace.sh",
     "getopts 'fpr:qz' opt\ncase $x in \"zxcvq\") ;; esac\necho \"recieve it\"\n"),
    ("British and American spellings", "gb.c",
     "/* behaviour, recognise, colour; behavior, recognize, color; recieve */\n"),
    ("a prefix and a word, a word split in two", "prefix.sh",
     "# unmount the subshell, resync the mountpoint; recieve\n"),
    ("lines of code in comments", "code.c",
     "/* if (frobz->qux == 0) { zorp(); } */\n/* recieve */\n"),
    ("a program in a shell string", "awk.sh",
     "awk '\n  { degminsec = zq(x) }\n  function zq(v) { return v; }\n'\n"
     "echo \"recieve it\"\n"),
    ("words in capitals", "caps.c", "/* see COMPLEMENTOFDEFAULT; recieve */\n"),
    ("the file's own name", "frobnicatr.sh", "# frobnicatr: recieve\n"),
    ("a shell variable, function and command are names", "vars.sh",
     "zqvar=1\nzqfunc() { :; }\nzqcmd --flag\n# zqvar zqfunc zqcmd recieve\n"),
    ("a plain shell argument is no name", "arg.sh", "echo recieve\n# recieve\n"),
]


class Rules(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="matchup-spellrules.")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, name, text, want, args=()):
        self.write(name, text)
        status, out, err = run([*args, name], self.dir)
        self.assertEqual((status, out, err), (1 if want else 0, want, ""))

    def test_rules(self):
        for what, name, text in CASES:
            with self.subTest(what):
                nth = 2 if name == "arg.sh" else 1
                word = "recie" if name == "hyphen.c" else "recieve"
                shown = "recieve" if name == "hyphen.c" else word
                self.check(name, text, f"{name}:{place_of(text, word, nth)}: {shown}\n")

    def test_names_only_for_their_language(self):
        self.write("code.sh", "zqword=1\n")
        self.write("uses.c", "/* zqword */\n")
        self.write("uses.sh", "# zqword\n")
        status, out, _ = run(["code.sh", "uses.c", "uses.sh"], self.dir)
        self.assertEqual(out, "uses.c:1:4: zqword\n")

    def test_one_dictionary_when_chosen(self):
        self.check("us.c", "/* behaviour */\n", "us.c:1:4: behaviour\n", ["-d", "en_US"])


class PrePass(unittest.TestCase):
    """The filters are kept in step: a construct they do not know does not turn
    code into prose or prose into code, and every offset stays."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="matchup-spellprepass.")
        self.addCleanup(shutil.rmtree, self.dir)

    CASES = [
        ("here-document bodies are prose", "here.sh",
         "cat <<EOF\nUsage: it doesn't recieve\nEOF\ncat <<-'END' | sort\n\tdon't "
         "teh\n\tEND\n# wrod\n", ["recieve", "teh", "wrod"]),
        ("a here-document without its end line is no here-document", "shift.sh",
         "echo $(( a << b ))\n# wrod\n", ["wrod"]),
        ("$'...' and ${#...}", "dollar.sh",
         "x=$'it\\'s'\ny=${#x} ${x#*/}\n# wrod\n", ["wrod"]),
        ("a backslash between apostrophes is text", "backslash.sh",
         "tr -d '\\'\n# wrod\n", ["wrod"]),
        ("a hash inside a word opens no comment", "hash.sh",
         "echo a#qzx 'a teh'\n", ["teh"]),
        ("digit separators", "digits.cc",
         "long x = 0x8000'0000ull + 1'000;\n/* wrod */\nchar c = 'a'; /* teh */\n",
         ["wrod", "teh"]),
        ("raw strings are prose", "raw.cc",
         'auto s = R"x(a "quoted" wrod\\)x";\n/* teh */\n', ["wrod", "teh"]),
        ("a lone apostrophe in a C line", "error.c",
         "#error don't do this\n/* wrod */\n", ["wrod"]),
        ("byte columns after multi-byte text", "utf8.c",
         "/* caf\u00e9 \u2192 wrod */\n", ["wrod"]),
    ]

    def test_cases(self):
        for what, name, text, words in self.CASES:
            with self.subTest(what):
                with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                    f.write(text)
                status, out, err = run([name], self.dir)
                want = "".join(f"{name}:{place_of(text, w)}: {w}\n" for w in words)
                self.assertEqual((status, out, err), (1, want, ""))

    def test_notes_for_lost_prose(self):
        cases = [
            ("ctrlz.c", b"/* teh */\n\x1a\n/* wrod */\n",
             "ctrlz.c:2:1: note: lines 2-3 not checked: a byte 26 ends the text the "
             "filter reads\nctrlz.c:1:4: teh\n"),
            ("open.sh", b"# teh\necho 'it\n# wrod\n",
             "open.sh:2:6: note: lines 2-3 not checked: the apostrophe opened here "
             "is not closed\nopen.sh:1:3: teh\n"),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                with open(os.path.join(self.dir, name), "wb") as f:
                    f.write(data)
                status, out, err = run([name], self.dir)
                self.assertEqual((status, out, err), (1, want, ""))


class OneFilterRun(unittest.TestCase):
    """The files of a language go through one filter run, each followed by a
    closer that brings the filter back to code: the output of each file is the
    one it has alone, whatever state its end leaves the filter in."""

    ENDINGS = {
        "cprose": [b"int x;\n", b"/* open comment", b"/* held star *", b"x = a /",
                   b"// line comment", b"s = \"open", b"c = 'x", b"x = 1'000",
                   b'R"d(open raw', b"/* a */ \"s\" 'c'"],
        "shprose": [b"echo hi\n", b"# comment", b"x=\\", b"x=$", b"echo 'open",
                    b'echo "open', b"cat <<EOF\nbody\n", b"x=${y#z}", b"a#b"],
    }

    def test_batch_is_as_alone(self):
        from importlib.machinery import SourceFileLoader
        os.environ.update(CPROSE=CPROSE, SHPROSE=SHPROSE)
        tool = SourceFileLoader("prose_spellcheck", SPELLCHECK).load_module()
        loaded = []
        for language, endings in self.ENDINGS.items():
            for ending in endings:
                loaded.append(tool.Loaded("x", b"/* a */ # b\n" + ending, language))
        # A copy that leaves the filter inside a string (no pre-pass would): the
        # check after it finds out, and that file is filtered alone.
        for language in self.ENDINGS:
            stray = tool.Loaded("x", b"", language)
            stray.copy = stray.data = b'x = "open\n/* wrod */'
            loaded.insert(3, stray)
        outputs = tool.filter_all(loaded)
        for item, output in zip(loaded, outputs):
            with self.subTest(item.language, text=item.data):
                alone = tool.run_filter(tool.find_filter(item.language), item.copy)
                # A star held at the very end is written only when more follows.
                self.assertEqual(output[:len(alone)], alone)
                self.assertLessEqual(len(output) - len(alone), 1)


class RandomPrePass(unittest.TestCase):
    """Random texts of the marks that steer the filters and the pre-pass: the
    pre-pass ends, keeps the length and every line break of the filter's copy, and
    one filter run over them all gives each file what it gives the file alone."""

    PIECES = ["'", '"', "/", "*", "\n", "#", "$", "\\", "<<EOF", "<<-'E'", "\tE",
              "EOF", 'R"x(', ')x"', "1'0", "{", "}", " ", "a", "it's", "\x1a", "\r"]

    def test_random_texts(self):
        import random
        from importlib.machinery import SourceFileLoader
        os.environ.update(CPROSE=CPROSE, SHPROSE=SHPROSE)
        tool = SourceFileLoader("prose_spellcheck", SPELLCHECK).load_module()
        rng = random.Random(22)
        loaded = []
        for number in range(300):
            text = "".join(rng.choice(self.PIECES) for _ in range(rng.randrange(40)))
            data = text.encode()
            item = tool.Loaded("r", data, ("cprose", "shprose")[number % 2])
            self.assertEqual(len(item.copy), len(item.text))
            self.assertEqual([i for i, b in enumerate(item.copy) if b == 10],
                             [i for i, b in enumerate(item.text) if b == 10])
            loaded.append(item)
        for item, output in zip(loaded, tool.filter_all(loaded)):
            with self.subTest(item.language, text=item.data):
                alone = tool.run_filter(tool.find_filter(item.language), item.copy)
                self.assertEqual(output[:len(alone)], alone)
                self.assertLessEqual(len(output) - len(alone), 1)
                source = tool.finish_source(item, output)
                self.assertEqual(len(source.prose), len(item.text))


def main():
    if SPELLCHECK is None or SHPROSE is None:
        print(__doc__.strip().splitlines()[-1])
        return 2
    for name in ("en_US", "en_GB"):
        probe = subprocess.run(["hunspell", "-a", "-d", name], input=b"word\n",
                               capture_output=True, check=False) \
            if shutil.which("hunspell") else None
        if probe is None or probe.returncode != 0:
            print(f"SKIP: hunspell with {name} is not installed "
                  "(apt-get install hunspell hunspell-en-us hunspell-en-gb)")
            return 77
    program = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=1)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
