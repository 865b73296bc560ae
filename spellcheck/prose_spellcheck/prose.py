"""What is a word of prose: the prose is cut into lines and chunks; chunks of some
shapes (paths, options, URLs, file names) and words of some shapes (names in
camelCase, abbreviations) are skipped, and so are markup, lines of code, editor
settings, and the names on copyright and author lines. The rest are the words
that are checked, each with its offset."""

import re

from .names import ENDING


# The prose is cut into chunks at white space and control characters; a chunk that
# has one of the shapes below is skipped whole.
CHUNK = re.compile(r"[^\s\x00-\x1f\x7f]+")
ENCLOSING = "([{<\"'`"
TRAILING = ")]}>\"'`,.;:!?"
URL = re.compile(r"://|^(?:www\.|mailto:)", re.IGNORECASE)
EMAIL = re.compile(r"\w@\w")
OPTION = re.compile(r"^--?[^\W\d_]")
WORD_SLASH_WORD = re.compile(r"^[^\W\d_]+/[^\W\d_]+$")  # and/or, read/write: words
# stdio.h, .gz, *.c; lib*.so and gz* are patterns of file names.
FILE_NAME = re.compile(r"(?:^|[\w*])\.\w|\w\*")
EMPHASIS = re.compile(r"^\*[^*]+\*$")
# Shell references: $name, $1, $@, ${...}, $(...). Each becomes underscores, so that
# a word joined to one (lib${name}) is a name made of parts, not a word of prose.
SHELL_REFERENCE = re.compile(r"\$(?:\{[^}]*\}?|\([^)]*\)?|\w+|[^\w\s])")
# A token: letters, digits and underscores, joined by hyphens or apostrophes.
TOKEN = re.compile(r"\w+(?:[-'\u2019]\w+)*")
# A word right after these is a printf conversion (%lu), an escape or a command of a
# documentation tool (\n, \brief, @param), not prose; one right after a closing
# bracket is the rest of a word marked inside ((L)ocal, [y]es).
COMMAND_MARKS = "%\\@)]"
# Abbreviations (TMP, FDs) and words in capitals, which are names of constants,
# settings and variables (COMPLEMENTOFDEFAULT, LESSOPEN).
ABBREVIATION = re.compile(r"^[A-Z]{2,5}s?$|^[A-Z]{6,}$")
# Lines of copyright and attribution, known by how they start after the comment
# marker (or by a copyright sign or year anywhere): their capitalised words are
# names (and their addresses are skipped as chunks); their other words are prose.
NAMES_START = re.compile(
    r"[\s*#/!;-]*(?:copyright\b|\(c\)|\u00a9|authors?(?:\(s\))?:|maintainers?:"
    r"|written by\b|contributed by\b|<?[\w.+-]+@[\w-]+\.\w|(?:19|20)\d\d\b)"
    r"|.*\bcopyright\s+(?:\(c\)|\u00a9|(?:19|20)\d\d\b)", re.IGNORECASE)
# The name that follows the key of an attribution line, whatever its case (a user
# name: Author: ann).
NAME_AFTER_KEY = re.compile(
    r"[\s*#/!;-]*(?:authors?(?:\(s\))?:|maintainers?:|written by|contributed by)"
    r"[ \t]*([^\s,;]+)", re.IGNORECASE)
# Names written after "by" (written by Ann Smith), before an e-mail address on any
# line (Ann Smith <ann@example.org>), or after it in brackets (ann@example.org (Ann
# Smith)): capitalised words only.
NAMES_AFTER_BY = re.compile(r"(?<=\bby )(?:[A-Z][^\W\d_]*[.,]?(?:[ \t]+|$)){1,4}")
NAMES_BEFORE_ADDRESS = re.compile(
    r"(?:[A-Z][^\W\d_]*\.?[ \t]+){1,4}(?=[<(\[]?[\w.+-]+@[\w-]+\.\w)")
NAMES_AFTER_ADDRESS = re.compile(r"(?<=[\w.+-]@)[\w.-]+>?[ \t]*(\([^()]*\))")
# The settings of editors: from the key to the end of the line, or between the
# marks (-*- mode: c -*-); the rest of the line is prose.
MODELINE = re.compile(r"(?:^|(?<=\s))(?:vi|vim|ex|kate):.*|-\*-.*-\*-")
MODELINE_KEYS = ("vi:", "vim:", "ex:", "kate:", "-*-")
# Markup in comments and strings: HTML and XML tags and character entities. A tag
# is one of HTML's elements, a closing tag, a tag with attributes or one closed in
# itself, or a tag whose closing tag the prose holds (<para>...</para>).
MARKUP = re.compile(r"<(/?)([A-Za-z][\w:-]*)((?:\s[^<>]*)?)(/?)>"
                    r"|&(?:[A-Za-z][A-Za-z0-9]{1,31}|#[0-9]{1,7}"
                    r"|#[xX][0-9a-fA-F]{1,6});")
CLOSING_TAG = re.compile(rb"</([A-Za-z][\w:-]*)>")
HTML_ELEMENTS = frozenset("""
a abbr acronym address area article aside b big blockquote body br caption center
cite code col colgroup dd del dfn div dl dt em font footer form h1 h2 h3 h4 h5 h6
head header hr html i img input ins kbd li link meta nav nobr ol p param pre q s
samp section small span strike strong sub sup table tbody td tfoot th thead title
tr tt u ul var wbr""".split())
# Marks of code: a line of prose with two of them is taken for code.
CODE_MARK = re.compile(r"[{}]|;\s*$|[!=<>]=|&&|\|\||->|\+\+|[-+*/|&]=|\w\(|\s=\s"
                       r"|^\s*\w+=\S")
# A rule of three or more equal signs or hyphens, which decorates a comment.
DECORATION = re.compile(r"={3,}|-{3,}")
ORDINAL_ENDINGS = ("th", "st", "nd", "rd")
HYPHEN_END = re.compile(r"([^\W\d_]+)-$")
LINE_START_WORD = re.compile(r"^[\s*#/]*([a-z]+)(?=[\s,.;:!?)]|$)")


def skipped_chunk(chunk):
    """Whether a chunk of prose (its shell references made underscores) is a URL,
    an e-mail address, an option, a path, or a file name or pattern."""
    core = chunk.lstrip(ENCLOSING).rstrip(TRAILING)
    if URL.search(core) or EMAIL.search(core) or OPTION.match(core):
        return True
    if "/" in core and not WORD_SLASH_WORD.match(core):
        return True
    return bool(FILE_NAME.search(core)) and not EMPHASIS.match(core)


def skipped_word(word):
    """Whether a word (a token without digits and underscores, cut at hyphens) is an
    abbreviation or a name in camelCase rather than a word of prose."""
    ending = ENDING.match(word)
    base = ending.group(1) if ending else word
    if ABBREVIATION.match(base):
        return True
    # A capital after the first letter in a word that is not all capitals.
    return not base.isupper() and any(c.isupper() for c in base[1:])


def names_line(text):
    """Whether a line of prose is a line of copyright or attribution."""
    return bool(NAMES_START.match(text))


def modeline_spans(text):
    """The spans of a line that hold an editor's settings."""
    if not any(key in text for key in MODELINE_KEYS):
        return []
    return [m.span() for m in MODELINE.finditer(text)]


def code_like(text):
    """Whether a line of prose holds two marks of code, rules of decoration
    (//===- title ---===//) left out."""
    if "$" in text:
        text = SHELL_REFERENCE.sub("_", text)
    if "==" in text or "--" in text:
        text = DECORATION.sub(" ", text)
    marks = 0
    for _ in CODE_MARK.finditer(text):
        marks += 1
        if marks == 2:
            return True
    return False


def prose_lines(prose):
    """Yields (byte offset, text, starts) for each line of the prose; starts is None
    for ASCII text, whose character offsets are byte offsets."""
    at = 0
    for line in prose.split(b"\n"):
        if line.isascii():
            yield at, line.decode("ascii"), None
        else:
            yield at, line.decode("utf-8", "surrogateescape"), True
        at += len(line) + 1


class ByteOffsets:
    """Byte offsets of increasing character offsets in a decoded line, each found
    from the last one: a line is encoded once in all."""

    def __init__(self, text):
        self.text, self.char, self.byte = text, 0, 0

    def __call__(self, char):
        if char < self.char:
            self.char = self.byte = 0
        self.byte += len(self.text[self.char:char].encode("utf-8", "surrogateescape"))
        self.char = char
        return self.byte


CHUNK_WORDS = {}


def chunk_words(chunk):
    """The words of a chunk worth checking, each with its offset in the chunk;
    found once for each distinct chunk."""
    words = CHUNK_WORDS.get(chunk)
    if words is not None:
        return words
    words = []
    piece = SHELL_REFERENCE.sub(lambda m: "_" * len(m.group()), chunk)
    if not skipped_chunk(piece):
        for token in TOKEN.finditer(piece):
            start = token.start()
            if start > 0 and piece[start - 1] in COMMAND_MARKS:
                continue
            if any(c.isdigit() or c == "_" for c in token.group()):
                continue
            part_at = start
            previous = ""
            for part in token.group().split("-"):
                # An ordinal after a letter (the N-th, the i-th) is no word.
                if not skipped_word(part) and not (
                        len(previous) == 1 and part in ORDINAL_ENDINGS):
                    words.append((part_at, part))
                part_at += len(part) + 1
                previous = part
    if len(CHUNK_WORDS) > 200000:
        CHUNK_WORDS.clear()
    CHUNK_WORDS[chunk] = words
    return words


def closing_tags(prose):
    """The names of the tags that the prose closes."""
    if b"</" not in prose:
        return frozenset()
    return frozenset(m.group(1).decode("ascii").lower()
                     for m in CLOSING_TAG.finditer(prose))


def blank_markup(text, closed):
    """The line with its tags and character entities made blanks."""

    def blank(match):
        slash, name, attributes, end = match.group(1, 2, 3, 4)
        if name is None:  # an entity
            return " " * len(match.group())
        lower = name.lower()
        if (slash or end or lower in HTML_ELEMENTS or lower in closed
                or "=" in attributes):
            return " " * len(match.group())
        return match.group()

    return MARKUP.sub(blank, text)


def names_spans(text, whole_line):
    """The spans of a line that hold names: its capitalised words and the name
    after its key when the line is one of copyright or attribution, and the
    capitalised words written after "by" or beside an address."""
    spans = []
    if whole_line:
        spans += [m.span() for m in re.finditer(r"(?<![\w'])[A-Z][\w'\u2019-]*", text)]
        key = NAME_AFTER_KEY.match(text)
        if key:
            spans.append(key.span(1))
    if "by " in text:
        spans += [m.span() for m in NAMES_AFTER_BY.finditer(text)]
    if "@" in text:
        spans += [m.span() for m in NAMES_BEFORE_ADDRESS.finditer(text)]
        spans += [m.span(1) for m in NAMES_AFTER_ADDRESS.finditer(text)]
    return spans


def prose_words(prose):
    """Yields (byte offset, word, ways) for each word of the prose worth checking;
    ways are the lists of words of which one must be all correct
    (more than one for a word hyphenated across a line break: joined, or its two
    halves)."""
    closed = closing_tags(prose)
    carried = None  # (offset, first half) of a word hyphenated at a line's end
    for at, text, wide in prose_lines(prose):
        if "<" in text or "&" in text:
            text = blank_markup(text, closed)
        if carried:
            second = LINE_START_WORD.match(text)
            if second:
                offset, half = carried
                rest = second.group(1)
                yield offset, half + rest, [[half + rest], [half, rest]]
                skip_to = second.end(1)
            else:
                offset, half = carried
                if not skipped_word(half):
                    yield offset, half, [[half]]
                skip_to = 0
            carried = None
        else:
            skip_to = 0
        if not text.strip() or code_like(text):
            continue
        names = names_spans(text, names_line(text)) + modeline_spans(text)
        if names:
            # A name is no prose: blank it, keeping the offsets.
            chars = list(text)
            for start, end in names:
                chars[start:end] = " " * (end - start)
            text = "".join(chars)
        offsets = ByteOffsets(text) if wide else None
        last_end = len(text.rstrip())
        for chunk in CHUNK.finditer(text, skip_to):
            if chunk.end() == last_end:
                piece = SHELL_REFERENCE.sub(lambda m: "_" * len(m.group()),
                                            chunk.group())
                hyphen = HYPHEN_END.search(piece)
                if hyphen and hyphen.start() == 0:
                    carried = (at + (offsets(chunk.start()) if wide else chunk.start()),
                               hyphen.group(1))
                    continue
            words = chunk_words(chunk.group())
            for part_at, part in words:
                part_at += chunk.start()
                yield at + (offsets(part_at) if wide else part_at), part, [[part]]
    if carried and not skipped_word(carried[1]):
        yield carried[0], carried[1], [[carried[1]]]


def code_block(text):
    """Whether a text of several lines reads as a program: a third or more of its
    lines with a mark of code."""
    lines = [line for line in text.decode("utf-8", "replace").split("\n")
             if line.strip()]
    marked = sum(1 for line in lines if CODE_MARK.search(line))
    return marked * 3 >= len(lines) and marked >= 2

