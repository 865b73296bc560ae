"""The files of a run: reading each (standard input for -), telling its language,
running the pre-pass, and making the Source that the report reads: its bytes, its
prose, the names of its code and where each byte stands."""

import bisect
import os
import re
import sys

from . import PROGRAM
from .names import Names, code_names
from .prepass import scan_c, scan_shell
from .prose import code_block

SHELL_EXTENSIONS = (".sh", ".bash", ".ksh", ".zsh")
C_EXTENSIONS = (".c", ".h", ".cc", ".cpp", ".cxx", ".hpp", ".hh")
SHELL_SHEBANG = re.compile(rb"#!\s*\S*/(?:env\s+)?(?:ba|da|k|mk|z|a)?sh(?:\s|$)")


def language_of(source, forced, path):
    """The filter for a file, or None when its language cannot be told."""
    if forced:
        return forced
    lower = path.lower()
    if lower.endswith(C_EXTENSIONS):
        return "cprose"
    if lower.endswith(SHELL_EXTENSIONS) or SHELL_SHEBANG.match(source):
        return "shprose"
    return None


class Source:
    """One file of the run: its name as given, its bytes, its prose, its language
    and its place."""

    def __init__(self, name, data, prose, language, folder, lost, names):
        self.name, self.data, self.prose = name, data, prose
        self.language, self.folder, self.lost = language, folder, lost
        self.line_starts = [0] + [m.end() for m in re.finditer(rb"\n", data)]
        self.names = names
        # A file's own name names the program or header it is.
        self.own = Names(re.findall(r"[a-z][a-z0-9]*", os.path.basename(name).lower()))

    def place(self, offset, chars=False):
        """Line and column of a byte offset, from 1; the column counts bytes, or
        characters when chars."""
        line = bisect.bisect_right(self.line_starts, offset)
        start = self.line_starts[line - 1]
        if chars:
            return line, len(self.data[start:offset].decode("utf-8",
                                                            "surrogateescape")) + 1
        return line, offset - start + 1


class Loaded:
    """A file read and classified, with its pre-pass done."""

    def __init__(self, path, data, language):
        self.path, self.data, self.language = path, data, language
        # The filter reads up to the first byte 26; so does the pre-pass.
        stop = data.find(b"\x1a")
        self.text = data if stop < 0 else data[:stop]
        self.scan = scan_c(self.text) if language == "cprose" else scan_shell(self.text)
        if stop >= 0 and data[stop + 1:].strip():
            self.scan.lost.append((stop, len(data),
                                   "a byte 26 ends the text the filter reads"))
        self.copy = self.scan.copy_for_filter(self.text)


def load_source(path, forced):
    """Reads a file (standard input for -) and runs the pre-pass. Returns None after
    a message when the file cannot be read or classified."""
    try:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as f:
                data = f.read()
    except OSError as e:
        print(f"{PROGRAM}: {path}: {e.strerror}", file=sys.stderr)
        return None
    language = language_of(data, forced, "" if path == "-" else path)
    if language is None:
        print(f"{PROGRAM}: {path}: cannot tell C from shell; use -c or -s",
              file=sys.stderr)
        return None
    return Loaded(path, data, language)


def finish_source(item, output):
    """The Source of a loaded file, from its filter's output."""
    text, scan, language = item.text, item.scan, item.language
    prose = bytearray(output)
    # A star held at the end is not written; the rest stays in place.
    prose += b" " * (len(text) - len(prose))
    for start, end in scan.prose:
        prose[start:end] = text[start:end]
    names = code_names(text, prose, language)
    if language == "shprose":
        # A string without a blank is a word of the code: a name, a pattern, an
        # option string.
        for start, end in scan.strings:
            if start < end and not re.search(rb"\s", text[start:end]):
                prose[start:end] = b" " * (end - start)
            elif text.count(b"\n", start, end) >= 2 and code_block(text[start:end]):
                # A program of another language (awk, sed, a here-document fed to
                # an interpreter).
                prose[start:end] = re.sub(rb"[^\n]", b" ", bytes(prose[start:end]))
    path = item.path
    folder = "." if path == "-" else os.path.dirname(path) or "."
    return Source(path, item.data, bytes(prose), language, folder, scan.lost, names)

