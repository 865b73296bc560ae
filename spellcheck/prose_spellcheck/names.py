"""Names that are accepted as words: the names of a file's own code, the bundled
word list, and a project's word list (.prose-words, found upward from each file);
and the rules of case and of endings after an apostrophe by which they are
accepted."""

import os
import re

from . import Trouble

PROJECT_WORDS = ".prose-words"
# The bundled word list: beside the package in the source tree, and in
# share/prose-spellcheck with it once installed.
BUNDLED_WORDS = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(
    __file__))), "words")
ENDING = re.compile(r"^(.+?)['\u2019](?:s|d|ed|ing)$")


class Names:
    """Words accepted as they are written, by hunspell's rules of case: a word listed
    in small letters is also accepted capitalised and in capitals; a word listed with
    capitals is accepted as listed and in capitals."""

    def __init__(self, words=()):
        self.exact = set()
        self.folded = set()
        self.update(words)

    def update(self, words):
        for word in words:
            self.exact.add(word)
            self.folded.add(word.lower())

    def __contains__(self, word):
        if word in self.exact:
            return True
        if word.isupper():
            return word.lower() in self.folded
        return word[0].isupper() and word[0].lower() + word[1:] in self.exact


class CodeNames:
    """The names of the code of a file: each whole, as Names takes them, and the
    parts of each (cut at underscores, digits and changes from small letters to
    capitals) in any case."""

    PART = re.compile(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+")

    def __init__(self, names=()):
        self.whole = Names()
        self.parts = set()
        self.update(names)

    def update(self, names):
        new = [n for n in names if n not in self.whole.exact]
        self.whole.update(new)
        for name in new:
            for part in self.PART.findall(name):
                if len(part) >= 2:
                    self.parts.add(part.lower())

    def __contains__(self, word):
        return word in self.whole or word.lower() in self.parts


def read_word_list(path):
    """The words of a list: one a line; blank lines and lines that begin with # are
    not words."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [line.strip() for line in f
                if line.strip() and not line.lstrip().startswith("#")]


def bundled_words():
    try:
        return read_word_list(BUNDLED_WORDS)
    except OSError as e:
        raise Trouble(f"the bundled word list {os.path.normpath(BUNDLED_WORDS)}: "
                      f"{e.strerror}")


class ProjectWords:
    """The word list of the project of each folder: the nearest .prose-words in the
    folder or above it, up to the top of a git work tree (a folder holding .git)
    or of the file system. Each folder's list is read once."""

    def __init__(self):
        self.by_folder = {}
        self.by_path = {}

    def path_for(self, folder):
        """The path of the word list for the files of a folder, or None."""
        folder = os.path.abspath(folder)
        if folder in self.by_folder:
            return self.by_folder[folder]
        path = os.path.join(folder, PROJECT_WORDS)
        if os.path.isfile(path):
            found = path
        else:
            parent = os.path.dirname(folder)
            top = parent == folder or os.path.exists(os.path.join(folder, ".git"))
            found = None if top else self.path_for(parent)
        self.by_folder[folder] = found
        return found

    def __call__(self, folder):
        """The Names of the word list for the files of a folder."""
        path = self.path_for(folder)
        if path is None:
            return Names()
        if path not in self.by_path:
            try:
                self.by_path[path] = Names(read_word_list(path))
            except OSError as e:
                raise Trouble(f"{path}: {e.strerror}")
        return self.by_path[path]


def accepted(word, names):
    """Whether a word is one of the names, also with an apostrophe ending."""
    if word in names:
        return True
    ending = ENDING.match(word)
    return bool(ending) and ending.group(1) in names


IDENTIFIER = re.compile(rb"(?<![\w])[A-Za-z_]\w*")
# Shell: a variable (set, read or expanded), a function, and the command of a
# simple command; not a plain argument (echo word).
SH_NAMES = re.compile(
    rb"(?:^|[;&|(){}!\n]|\b(?:then|do|else|time|if|elif|while|until))[ \t]*"
    rb"([A-Za-z_][\w.+-]*)"
    rb"|\$\{?([A-Za-z_]\w*)"
    rb"|(?<![\w$])([A-Za-z_]\w*)(?:\[[^]\n]*\])?\+?="
    rb"|\b(?:for|select|local|export|readonly|declare|typeset|unset|read|getopts"
    rb"|function|alias)((?:[ \t]+-?[\w-]+)+)", re.M)


def code_names(source, prose, language):
    """The names of the code of a file: the runs of name characters that the filter
    blanked (in the shell, those in the places where a name stands), with their
    leading and trailing underscores left off too."""
    names = set()
    if language == "cprose":
        for match in IDENTIFIER.finditer(source):
            start, end = match.span()
            if prose[start:end] != source[start:end]:
                names.add(match.group())
    else:
        for match in SH_NAMES.finditer(source):
            for group in range(1, 5):
                start, end = match.span(group)
                if start < 0 or prose[start:end] == source[start:end]:
                    continue
                names.update(IDENTIFIER.findall(match.group(group)))
    found = set()
    for name in names:
        text = name.decode("ascii")
        found.add(text)
        # glibc's __dest is written DEST or dest in its comments.
        found.add(text.strip("_"))
    found.discard("")
    return found

