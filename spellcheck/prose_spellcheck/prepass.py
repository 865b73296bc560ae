"""The pre-pass: follows the C or shell filter through a file and finds what it
does not know (shell here-documents, $'...' strings and ${...} expansions, C++ digit
separators and raw strings, a quote or apostrophe left open at the end of a C line),
so that the filter reads a copy of the same length with such constructs blanked and
their text goes back into the prose at its own offsets. It also finds the prose
that stays unchecked, which the report notes."""

import re

class Scan:
    def __init__(self):
        self.blank = []       # (start, end): blanked in the filter's copy
        self.prose = []       # (start, end): the source's text put into the prose
        self.strings = []     # (start, end): the text of a string
        self.lost = []        # (offset, end, reason): prose not checked

    def copy_for_filter(self, data):
        if not self.blank:
            return data
        copy = bytearray(data)
        for start, end in self.blank:
            piece = data[start:end]
            copy[start:end] = re.sub(rb"[^\n\r]", b" ", piece)
        return bytes(copy)


# Where the C filter's state may change, in code. A number with a digit separator
# (C++14, C23) holds apostrophes that the filter would take for a character literal.
C_EVENT = re.compile(rb"""/|"|'|(?<![\w.])\.?\d[\w.]*(?:'\w[\w.]*)+"""
                     rb"""|(?<!\w)(?:u8|[uUL])?R"(?=[^ ()\\\t\n\v\f]{0,16}\()""")
C_BLOCK_END = re.compile(rb"\*/")
C_STRING = re.compile(rb'"(?:[^"\\\n]|\\.)*(")?', re.S)
C_CHAR = re.compile(rb"'(?:[^'\\\n]|\\.)*(')?", re.S)


def scan_c(data):
    """Follows the C filter through code, comments and literals."""
    scan = Scan()
    at, size = 0, len(data)
    while True:
        event = C_EVENT.search(data, at)
        if not event:
            break
        start = event.start()
        mark = data[start:start + 1]
        if mark == b"/":
            follow = data[start + 1:start + 2]
            if follow == b"*":
                end = C_BLOCK_END.search(data, start + 2)
                at = end.end() if end else size
            elif follow == b"/":
                end = data.find(b"\n", start)
                at = size if end < 0 else end
            else:
                # The filter consumes the byte after a slash, whatever it is.
                at = start + 2
        elif mark in (b'"', b"'"):
            literal = (C_STRING if mark == b'"' else C_CHAR).match(data, start)
            if literal.group(1) is None:
                # Left open at the end of its line (a lone apostrophe in #error or
                # in text under #if 0): the compiler takes no literal there, so the
                # filter must not, or it blanks or copies the lines after it.
                scan.blank.append((start, start + 1))
                at = start + 1
                continue
            if mark == b'"':
                scan.strings.append((start + 1, literal.end() - 1))
            at = literal.end()
        elif mark == b".":
            # A number that begins with a dot.
            scan.blank.append(event.span())
            at = event.end()
        elif mark.isdigit():
            scan.blank.append(event.span())
            at = event.end()
        else:
            # A raw string: R"delim( ... )delim", its text prose as it stands.
            quote = data.index(b'"', start)
            paren = data.index(b"(", quote)
            closing = b")" + data[quote + 1:paren] + b'"'
            end = data.find(closing, paren + 1)
            text_end = size if end < 0 else end
            at = size if end < 0 else end + len(closing)
            scan.blank.append((start, at))
            scan.prose.append((paren + 1, text_end))
            scan.strings.append((paren + 1, text_end))
    return scan


SH_EVENT = re.compile(rb"""\\|#|\$|"|'|<<""")
# A here-document: <<WORD, <<-WORD, <<'WORD', <<"WORD", <<\WORD; not <<< (a here
# string) nor a shift in arithmetic, whose right side is a number.
SH_HEREDOC = re.compile(
    rb"""<<(-?)[ \t]*(?:'([^'\n]+)'|"([^"\n]+)"|\\?([A-Za-z_][\w.-]*))""")
SH_DOUBLE = re.compile(rb'"(?:[^"\\]|\\.)*"', re.S)
SH_ANSI = re.compile(rb"\$'(?:[^'\\]|\\.)*'", re.S)
SH_BRACES = re.compile(rb"\$\{[^}'\"\n`]*\}")
# A hash opens a comment only at the start of a word.
SH_WORD_START = b" \t\n\r;&|()<>"


def scan_shell(data):
    """Follows the shell filter through code, comments and strings, and adds what
    the shell has and the filter does not know."""
    scan = Scan()
    at, size = 0, len(data)
    pending = []  # here-documents whose body begins after this line

    def take_bodies(line_end):
        """The bodies of the pending here-documents, after the line ending at
        line_end; returns where the code goes on. An operator whose end line never
        comes is no here-document (a shift in arithmetic)."""
        at = line_end + 1
        for strip, word in pending:
            end_line = re.compile(rb"^" + (rb"\t*" if strip else b"") + re.escape(word)
                                  + rb"$", re.M).search(data, at)
            if not end_line:
                continue
            scan.prose.append((at, end_line.start()))
            scan.strings.append((at, end_line.start()))
            scan.blank.append((at, end_line.end()))
            at = min(end_line.end() + 1, size)
        pending.clear()
        return at

    while True:
        event = SH_EVENT.search(data, at)
        if pending:
            line_end = data.find(b"\n", at)
            if line_end >= 0 and (not event or line_end < event.start()):
                at = take_bodies(line_end)
                continue
        if not event:
            break
        start = event.start()
        mark = data[start:start + 1]
        if mark == b"\\":
            at = start + 2
        elif mark == b"#":
            if start > 0 and data[start - 1] not in SH_WORD_START:
                # Inside a word (a#b, http://x/#y): no comment for the shell.
                scan.blank.append((start, start + 1))
                at = start + 1
            else:
                end = data.find(b"\n", start)
                at = size if end < 0 else end
        elif mark == b"$":
            follow = data[start + 1:start + 2]
            ansi = SH_ANSI.match(data, start) if follow == b"'" else None
            braces = SH_BRACES.match(data, start) if follow == b"{" else None
            if ansi:
                scan.blank.append(ansi.span())
                scan.prose.append((start + 2, ansi.end() - 1))
                scan.strings.append((start + 2, ansi.end() - 1))
                at = ansi.end()
            elif follow == b'"':
                # $"..." is a string like "...".
                scan.blank.append((start, start + 1))
                at = start + 1
            elif braces:
                # ${#name}, ${name#pattern}: no comment, no string.
                scan.blank.append(braces.span())
                at = braces.end()
            else:
                at = start + 2
        elif mark == b'"':
            string = SH_DOUBLE.match(data, start)
            if not string:
                lose(scan, data, start, "the quote opened here is not closed")
                break
            scan.strings.append((start + 1, string.end() - 1))
            at = string.end()
        elif mark == b"'":
            end = data.find(b"'", start + 1)
            if end < 0:
                lose(scan, data, start, "the apostrophe opened here is not closed")
                break
            if b"\\" in data[start:end]:
                # A backslash is text between apostrophes; the filter would take
                # it for an escape.
                scan.blank.append((start, end + 1))
                scan.prose.append((start + 1, end))
            scan.strings.append((start + 1, end))
            at = end + 1
        else:
            heredoc = SH_HEREDOC.match(data, start)
            if heredoc and data[start + 2:start + 3] != b"<" and (
                    start == 0 or data[start - 1:start] != b"<"):
                strip, *words = heredoc.groups()
                pending.append((bool(strip), next(w for w in words if w)))
                at = heredoc.end()
            else:
                at = start + 2
    return scan


def lose(scan, data, start, reason):
    """Prose from start to the end is not checked: blank it for the filter."""
    scan.blank.append((start, len(data)))
    scan.lost.append((start, len(data), reason))

