#!/usr/bin/env python3
"""The rules that keep prose-spellcheck's reports to real misspellings and let no
known misspelling through, and its pre-pass that keeps the filters in step: most
cases are files with prose that must pass and a real misspelling beside it that
must still be reported at its line and byte column.

Usage: rules_test.py SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
"""

import io
import os
import random
import sys
from contextlib import redirect_stderr

from harness import Fixture, main, place_of, run, run_here, words_of

# Each row: what the case shows, the file name, and its text. The text holds
# exactly one 'recieve', which is reported; every other word passes.
CASES = [
    ("parts of the code's names", "parts.c",
     "int VT_WAITACTIVE, fwCdevIso;\n/* the vt and its iso Cdev; waitactive */\n"
     "/* recieve */\n"),
    ("names on copyright, author and e-mail lines", "names.c",
     "/* Copyright (C) 2020 Zbigniew Qwertzuiop\n * Author: Xaverius Plomk\n"
     " * Author: xplomk\n * Bugs to Jorund Vesk <jv@example.org>\n"
     " * Written by Anselm Brotz; thanks to Quirin Zabel (qz@example.org)\n"
     " * 2019-2020 Ottokar Wendehals\n * recieve the data */\n"),
    ("editor settings, and the prose of their lines", "mode.c",
     "/* vim: set sw=4 noet tw=80: */\n// -*- mode: c; indent-tabs-mode: nil -*-\n"
     "//===- mode.c - the recieve part ------------*- C++ -*-===//\n"),
    ("a word hyphenated across a line break", "hyphen.c",
     "/* the Linux Foundation Consor-\n * tium; a well-\n * known name; recie-\n"
     " * ve */\n"),
    ("shell strings without a blank", "nospace.sh",
     "getopts 'fpr:qz' opt\ncase $x in \"zxcvq\") ;; esac\necho \"recieve it\"\n"),
    ("British and American spellings", "gb.c",
     "/* behaviour, recognise, colour; behavior, recognize, color; recieve */\n"),
    ("a prefix and a word, a word split in two", "prefix.sh",
     "# unmount the subshell, multiline, the mountpoint; userdata; recieve\n"),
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
    ("markup", "markup.c",
     "/* <table><tr><td>cell</td></tr></table> <ul><li>item</ul> <dl><dt>x</dl>\n"
     " * <a href=\"x.html\">link</a> <br/> <para>text</para>\n"
     " * &nbsp;&rarr;&#169;&#x2192; <td>recieve</td> */\n"),
    ("markup in a shell string", "markup.sh",
     "echo \"<b>bold</b>&nbsp;and recieve\"\n"),
]


class Rules(Fixture):
    def test_rules(self):
        got = self.check_files({name: text for _, name, text in CASES})
        for what, name, text in CASES:
            with self.subTest(what):
                nth = 2 if name == "arg.sh" else 1
                word = "recie" if name == "hyphen.c" else "recieve"
                self.assertEqual(got[name], [f"{name}:{place_of(text, word, nth)}: "
                                             "recieve"])

    def test_ordinary_words_of_a_names_line_are_checked(self):
        text = ("# This file is free software; as a reponse exception the author "
                "gives\n# Copyright 2020 Qwertz Uiop; all rigths reserved\n"
                "# Author: Xaver Plomk, who wrote teh code\n")
        got = self.check_files({"author.sh": text})["author.sh"]
        self.assertEqual(got, [f"author.sh:{place_of(text, w)}: {w}"
                               for w in ("reponse", "rigths", "teh")])

    def test_one_dictionary_when_chosen(self):
        # colour is no split of co and lour, though both are words.
        name = self.write("us.c", "/* behaviour colour */\n")
        status, out, _ = run_here(["--no-suggestions", "-d", "en_US", name],
                                  self.dir)
        self.assertEqual(words_of(out), [f"{name}:1:4: behaviour",
                                         f"{name}:1:14: colour"])


class KnownMisspellings(Fixture):
    """Every word on the list of known misspellings is reported, in comments and
    in strings, with its correction first, also where hunspell's first suggestion
    would split it or a prefix and a word would make it."""

    # Each row: the misspelling and its correction.
    TABLE = [("untill", "until"), ("intergrate", "integrate"),
             ("everytime", "every time"), ("eachother", "each other"),
             ("recieve", "receive"), ("seperate", "separate"),
             ("occured", "occurred"), ("teh", "the"), ("Untill", "Until"),
             ("Seperate", "Separate"), ("reponse", "response")]
    SHELL = [("alot", "a lot"), ("wich", "which"), ("becuase", "because"),
             ("adress", "address")]

    def test_table(self):
        c_text = "".join(f"/* wait {w} done */\nchar *s = \"to {w} it\";\n"
                         for w, _ in self.TABLE)
        sh_text = "".join(f"echo \"a {w} here\"\nx='then {w} there'\n# {w} too\n"
                          for w, _ in self.SHELL)
        got = self.check_files({"known.c": c_text, "known.sh": sh_text},
                               suggest=True)
        for name, text, table in (("known.c", c_text, self.TABLE),
                                  ("known.sh", sh_text, self.SHELL)):
            reports = iter(got[name])
            for word, fix in table:
                for nth in range(1, 4 if name == "known.sh" else 3):
                    with self.subTest(word, nth=nth):
                        where = place_of(text, word + " ", nth)
                        self.assertRegex(next(reports, ""), rf"^{name}:{where}: "
                                         rf"{word} \({fix}(, .*)?\)$")
            self.assertEqual(list(reports), [])

    def test_names_that_still_pass(self):
        files = {
            # The file's own code names, one a known misspelling.
            "code.c": "int seperate_count, occured;\nvoid frobwrod(void);\n"
                      "/* occured and frobwrod */\n",
            "code.sh": "recieve=1\nteh() { :; }\n# teh recieve\n",
            # Copyright names.
            "copy.c": "/* Copyright (c) 2001 Teh Untill <untill@example.org> */\n",
            # The bundled list.
            "list.c": "/* reentrant malloc'd fgetpos typedefs */\n",
            # A project's word list, also for a known misspelling.
            "proj/p.c": "/* frobwrod untill */\n",
            "proj/.prose-words": "frobwrod\nuntill\n",
            # Tags and entities.
            "tags.c": "/* <td>a</td><ul><li>b</ul>&nbsp;&rarr; <a href=\"x\">c</a> "
                      "*/\n",
        }
        got = self.check_files(files)
        for name in files:
            if not name.endswith(".prose-words"):
                with self.subTest(name):
                    self.assertEqual(got[name], [])

    def test_a_part_of_a_name_is_no_excuse(self):
        text = "int seperate_count;\n/* count them seperate */\n"
        self.assertEqual(self.check_files({"part.c": text})["part.c"],
                         [f"part.c:{place_of(text, 'seperate ')}: seperate"])

    def test_suggestions(self):
        text = "/* mispeled untill */\n"
        got = self.check_files({"s.c": text}, suggest=True)["s.c"]
        # hunspell's n-gram suggestions where its own rules find none.
        self.assertRegex(got[0], r"^s\.c:1:4: mispeled \(misspelled, .*\)$")
        self.assertRegex(got[1], r"^s\.c:1:13: untill \(until(, .*)?\)$")

    def test_without_the_list(self):
        from prose_spellcheck import misspellings, names, report
        path = self.write("a.c", "/* untill teh wrodd */\n")
        for setting, message in (("", ""), (os.path.join(self.dir, "missing.txt"),
                                            "missing.txt: No such file")):
            with self.subTest(setting=setting):
                os.environ[misspellings.ENVIRONMENT] = setting
                try:
                    with redirect_stderr(io.StringIO()) as err:
                        empty = misspellings.Misspellings.load()
                finally:
                    del os.environ[misspellings.ENVIRONMENT]
                self.assertEqual(len(err.getvalue().splitlines()),
                                 1 if message else 0, err.getvalue())
                self.assertIn(message, err.getvalue())
                # hunspell still rejects them; 'untill' is no longer un + till.
                reporter = report.Reporter(self.checker.listed, names.ProjectWords(),
                                           empty, self.checker.speller, False)
                source, = self.checker.sources([path])
                self.assertEqual(reporter.lines(source)[0], [
                    f"{path}:1:4: untill", f"{path}:1:11: teh", f"{path}:1:15: wrodd"])


class SameReportAlone(Fixture):
    """A file gives the same reports alone as with any other files: names of the
    code of other files are not accepted, and the word list is the project's."""

    def test_other_files_names_are_no_words(self):
        files = {"defines.c": "int wrodhelper(void);\n/* wrodhelper */\n",
                 "uses.c": "/* See wrodhelper. */\n",
                 "defines.sh": "wrodflag=1\n", "uses.sh": "# wrodflag\n"}
        got = self.check_files(files)
        self.assertEqual(got, {"defines.c": [], "uses.c": ["uses.c:1:8: wrodhelper"],
                               "defines.sh": [], "uses.sh": ["uses.sh:1:3: wrodflag"]})

    def test_every_file_alone_as_in_the_run(self):
        # Files that share names, misspellings and word lists, in several folders.
        rng = random.Random(30)
        names = ["wrodbox", "occured", "frobwrod", "teh", "zqname", "untill"]
        files = {}
        for number in range(12):
            picked = rng.sample(names, 3)
            folder = ("", "a/", "a/b/")[number % 3]
            if number % 2:
                files[f"{folder}f{number}.c"] = (
                    f"int {picked[0]};\n/* {' '.join(picked)} wrod */\n"
                    f"char *s = \"{picked[1]} <td>{picked[2]}</td>\";\n")
            else:
                files[f"{folder}f{number}.sh"] = (
                    f"{picked[0]}=1\n# {' '.join(picked)} wrod\n"
                    f"echo \"{picked[1]} {picked[2]}\"\n")
        files["a/.prose-words"] = "frobwrod\n"
        sources = {name: text for name, text in files.items()
                   if not name.endswith(".prose-words")}
        together = self.check_files(files)
        # The program itself, over all of them at once.
        status, out, err = run(["--no-suggestions", *sources], self.dir)
        self.assertEqual(out.splitlines(), [line for name in sources
                                            for line in together[name]], err)
        for name in sources:
            with self.subTest(name):
                alone = self.checker.lines([os.path.join(self.dir, name)])
                self.assertEqual([line.replace(self.dir + os.sep, "", 1)
                                  for line in alone[os.path.join(self.dir, name)]],
                                 together[name])


class ProjectWords(Fixture):
    def test_found_upward_up_to_a_git_work_tree(self):
        files = {"top/.prose-words": "frobwrod\n",
                 "top/sub/deeper/a.c": "/* frobwrod */\n",
                 "top/repo/.git/HEAD": "ref\n",
                 "top/repo/src/b.c": "/* frobwrod */\n",
                 "top/near/.prose-words": "# this folder's own list\nzqword\n",
                 "top/near/c.c": "/* frobwrod zqword */\n"}
        got = self.check_files(files)
        self.assertEqual([got[n] for n in ("top/sub/deeper/a.c", "top/repo/src/b.c",
                                           "top/near/c.c")],
                         [[], ["top/repo/src/b.c:1:4: frobwrod"],
                          ["top/near/c.c:1:4: frobwrod"]])

    def test_list_names(self):
        self.write("defines.c", "struct wrodbox { int zqcount; };\n"
                   "/* wrodbox */\n")
        uses = "/* A Wrodbox holds a zqcount; the file and teh wrodbox */\n"
        self.write("uses.c", uses)
        self.write("uses.sh", "# zqcount\n")
        status, out, err = run_here(["--list-names", "defines.c", "uses.c",
                                     "uses.sh"], self.dir)
        self.assertEqual((status, out, err), (0, "wrodbox\nzqcount\n", ""))
        # With that list, each file passes alone.
        got = self.check_files({".prose-words": out, "uses.c": uses,
                                "uses.sh": "# zqcount\n"})
        self.assertEqual(got, {"uses.c": [f"uses.c:{place_of(uses, 'teh')}: teh"],
                               "uses.sh": []})


class PrePass(Fixture):
    """The filters are kept in step: a construct they do not know does not turn
    code into prose or prose into code, and every offset stays."""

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
        got = self.check_files({name: text for _, name, text, _ in self.CASES})
        for what, name, text, words in self.CASES:
            with self.subTest(what):
                self.assertEqual(got[name], [f"{name}:{place_of(text, w)}: {w}"
                                             for w in words])

    def test_notes_for_lost_prose(self):
        # Each note comes in the order of the file, among the reports.
        cases = {
            "ctrlz.c": (b"/* teh */\n\x1a\n/* wrod */\n",
                        ["ctrlz.c:1:4: teh", "ctrlz.c:2:1: note: lines 2-3 not "
                         "checked: a byte 26 ends the text the filter reads"]),
            "open.sh": (b"# teh\necho 'it\n# wrod\n",
                        ["open.sh:1:3: teh", "open.sh:2:6: note: lines 2-3 not "
                         "checked: the apostrophe opened here is not closed"]),
            "last.sh": (b"# teh\necho \"it",
                        ["last.sh:1:3: teh", "last.sh:2:6: note: line 2 not "
                         "checked: the quote opened here is not closed"]),
        }
        got = self.check_files({name: data for name, (data, _) in cases.items()})
        for name, (_, want) in cases.items():
            with self.subTest(name):
                self.assertEqual(got[name], want)


class OneFilterRun(Fixture):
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
        from prose_spellcheck import filters, sources
        loaded = []
        for language, endings in self.ENDINGS.items():
            for ending in endings:
                loaded.append(sources.Loaded("x", b"/* a */ # b\n" + ending, language))
        # A copy that leaves the filter inside a string (no pre-pass would): the
        # check after it finds out, and that file is filtered alone.
        for language in self.ENDINGS:
            stray = sources.Loaded("x", b"", language)
            stray.copy = stray.data = b'x = "open\n/* wrod */'
            loaded.insert(3, stray)
        outputs = filters.filter_all(loaded)
        for item, output in zip(loaded, outputs):
            with self.subTest(item.language, text=item.data):
                alone = filters.run_filter(filters.find_filter(item.language),
                                           item.copy)
                # A star held at the very end is written only when more follows.
                self.assertEqual(output[:len(alone)], alone)
                self.assertLessEqual(len(output) - len(alone), 1)


if __name__ == "__main__":
    sys.exit(main(__doc__))
