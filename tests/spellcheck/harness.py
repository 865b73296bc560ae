"""What the spell-check tests share: the paths they are given, a run of the
program, and an in-process check that reads files as the program does and reports
them with one set of hunspell processes for the whole test, so that a table of
cases costs one start of hunspell rather than one per case.

Usage of a test: TEST.py SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
"""

import argparse
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

SPELLCHECK, CPROSE, SHPROSE = [os.path.abspath(arg) if arg else None
                               for arg in (sys.argv[1:4] + [None] * 3)[:3]]
if SPELLCHECK:
    # The tests import the modules of the program's package.
    sys.path.insert(0, os.path.dirname(os.path.realpath(SPELLCHECK)))
    os.environ.update(CPROSE=CPROSE, SHPROSE=SHPROSE)


def run(args, cwd, stdin=b"", env=None):
    """Runs the program; returns its status, output and errors."""
    done = subprocess.run([sys.executable, SPELLCHECK, *args], cwd=cwd,
                          env=dict(os.environ, **(env or {})), input=stdin,
                          capture_output=True, check=False)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def run_here(args, cwd, stdin=b""):
    """Runs the program's main in this process, as run does the program (without
    the cost of starting Python); returns its status, output and errors."""
    from prose_spellcheck import cli
    saved = os.getcwd(), sys.stdin
    os.chdir(cwd)
    sys.stdin = io.TextIOWrapper(io.BytesIO(stdin))
    try:
        with redirect_stdout(io.StringIO()) as out, \
                redirect_stderr(io.StringIO()) as err:
            status = cli.main(args)
    finally:
        os.chdir(saved[0])
        sys.stdin = saved[1]
    return status, out.getvalue(), err.getvalue()


def words_of(out):
    """The reports without their suggestions."""
    return [line.split(" (")[0] for line in out.splitlines()]


def place_of(text, word, nth=1):
    """line:column (bytes) of the nth occurrence of word in text."""
    data, at = text.encode(), -1
    for _ in range(nth):
        at = data.index(word.encode(), at + 1)
    line = data.count(b"\n", 0, at) + 1
    column = at - (data.rfind(b"\n", 0, at) + 1) + 1
    return f"{line}:{column}"


class InProcess:
    """The program's checks in this process, with hunspell started once."""

    def __init__(self):
        from prose_spellcheck import cli, misspellings, names
        self.work = tempfile.mkdtemp(prefix="matchup-spellhunspell.")
        self.misspellings = misspellings.Misspellings.load()
        self.listed = names.Names(names.bundled_words())
        args = argparse.Namespace(dictionary=None, personal=None)
        self.speller, self.dictionaries = cli.start_speller(args, self.work,
                                                            self.misspellings)

    def close(self):
        for dictionary in self.dictionaries:
            dictionary.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def sources(self, paths, forced=None):
        from prose_spellcheck import filters, sources
        loaded = [sources.load_source(path, forced) for path in paths]
        return [sources.finish_source(item, output)
                for item, output in zip(loaded, filters.filter_all(loaded))]

    def lines(self, paths, suggest=False, forced=None, chars=False):
        """{path: the lines printed for it} of a run over the files."""
        from prose_spellcheck import names, report
        reporter = report.Reporter(self.listed, names.ProjectWords(),
                                   self.misspellings, self.speller, suggest, chars)
        return {source.name: reporter.lines(source)[0]
                for source in self.sources(paths, forced)}


class Fixture(unittest.TestCase):
    """A test in a folder of its own, with the in-process check at hand."""

    checker = None

    @classmethod
    def setUpClass(cls):
        if Fixture.checker is None:
            Fixture.checker = InProcess()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="matchup-spellcheck.")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(text, bytes) else "w",
                  **({} if isinstance(text, bytes) else {"encoding": "utf-8"})) as f:
            f.write(text)
        return path

    def check_files(self, files, suggest=False, chars=False):
        """Writes {name: text} and checks the C and shell files of them all in one
        go: {name: lines}."""
        paths = [self.write(name, text) for name, text in files.items()]
        paths = [path for path in paths if path.endswith((".c", ".cc", ".sh"))]
        got = self.checker.lines(paths, suggest, chars=chars)
        return {os.path.relpath(path, self.dir): [
            line.replace(self.dir + os.sep, "", 1) for line in got[path]]
            for path in paths}


def main(doc):
    if SPELLCHECK is None or SHPROSE is None:
        print(doc.strip().splitlines()[-1])
        return 2
    for name in ("en_US", "en_GB"):
        probe = subprocess.run(["hunspell", "-a", "-d", name], input=b"word\n",
                               capture_output=True, check=False) \
            if shutil.which("hunspell") else None
        if probe is None or probe.returncode != 0:
            print(f"SKIP: hunspell with {name} is not installed "
                  "(apt-get install hunspell hunspell-en-us hunspell-en-gb)")
            return 77
    from prose_spellcheck.misspellings import installed_list
    if installed_list() is None:
        print("SKIP: codespell is not installed (apt-get install codespell)")
        return 77
    try:
        program = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=1)
    finally:
        if Fixture.checker is not None:
            Fixture.checker.close()
    return 0 if program.result.wasSuccessful() else 1
