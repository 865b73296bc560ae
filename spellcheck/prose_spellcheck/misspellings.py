"""The list of known misspellings: the common misspellings of English words with
their corrections, as Debian's codespell package ships them (read as data). A word
on it is reported even where hunspell or a joined-word rule would take it, with its
correction as the first suggestion."""

import glob
import importlib.util
import os
import re
import sys

from . import PROGRAM

# Where a run reads the list from instead, or nothing when it is empty.
ENVIRONMENT = "PROSE_SPELLCHECK_MISSPELLINGS"
DATA = ("codespell_lib", "data", "dictionary.txt")
# The files of the Debian package, as dpkg lists them; and the folders of the
# system's Python, for a python3 of another installation that does not see them.
PACKAGE_FILES = "/var/lib/dpkg/info/codespell.list"
SYSTEM_PYTHON = "/usr/lib/python3*/dist-packages"


def installed_list():
    """The path of the list in the installed codespell package, or None."""
    try:
        found = importlib.util.find_spec(DATA[0])
    except (ImportError, ValueError):
        found = None
    folders = (found.submodule_search_locations or []) if found else []
    for folder in folders:
        path = os.path.join(folder, *DATA[1:])
        if os.path.isfile(path):
            return path
    ending = "/" + "/".join(DATA)
    try:
        with open(PACKAGE_FILES, encoding="utf-8", errors="replace") as f:
            for line in f:
                path = line.rstrip("\n")
                if path.endswith(ending) and "/build/" not in path \
                        and os.path.isfile(path):
                    return path
    except OSError:
        pass
    found = sorted(glob.glob(os.path.join(SYSTEM_PYTHON, *DATA)))
    return found[0] if found else None


class Misspellings:
    """{misspelling: corrections}, looked up by hunspell's rules of case: a
    misspelling listed in small letters is also one capitalised and in capitals."""

    def __init__(self, table=None):
        self.table = table or {}

    @classmethod
    def load(cls):
        """The list of the environment or of the codespell package; without one, an
        empty list after a message on standard error."""
        path = os.environ.get(ENVIRONMENT)
        if path == "":
            return cls()
        if path is None:
            path = installed_list()
            if path is None:
                print(f"{PROGRAM}: codespell is not installed, so known misspellings "
                      "are left to hunspell (apt-get install codespell)",
                      file=sys.stderr)
                return cls()
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return cls(parse(f.read()))
        except OSError as e:
            print(f"{PROGRAM}: {path}: {e.strerror}; known misspellings are left to "
                  "hunspell", file=sys.stderr)
            return cls()

    def corrections(self, word):
        """The corrections of a word, in its case, or None when it is not listed."""
        fixes = self.table.get(word)
        if fixes is not None:
            return split(fixes)
        lower = word.lower()
        if word[1:] == lower[1:] or word.isupper():
            fixes = self.table.get(lower)
        if fixes is None:
            return None
        fixes = split(fixes)
        if word.isupper() and len(word) > 1:
            return [fix.upper() for fix in fixes]
        return [fix[:1].upper() + fix[1:] for fix in fixes]

    def __contains__(self, word):
        return self.corrections(word) is not None


# A line 'wrod->word' or 'wrod->word, wood,'. Misspellings of more than one word
# (with a blank or a hyphen) are left out: the words checked are single.
LINE = re.compile(r"^([^\s>-]+)->(.*)$", re.MULTILINE)


def parse(text):
    """{misspelling: its corrections, as written in the list}."""
    return dict(LINE.findall(text))


def split(fixes):
    return [fix.strip() for fix in fixes.split(",") if fix.strip()]
