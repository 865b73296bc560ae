#!/usr/bin/env python3
"""Runs the command examples of the README and the man pages and compares what they
write with what the documents show.

A document marks each example that this test runs:

- Markdown: the line `<!-- doc-test -->` right before a fenced block;
- roff (the man pages): the line `.\\" doc-test` right before a `.Bd -literal` block.

Such a block is a terminal session: a line that begins with `$ ` is a command (a
command whose line ends in `|`, `\\` or `&&` goes on on the next line), and the lines
up to the next command are what it writes, standard output and standard error as a
terminal shows them. Two sessions may stand side by side: when the first line of a
block holds a second `$ ` after two blanks, the block is cut at that column down to
the first command line that holds no second prompt, and the left session runs
before the right one.

`<!-- doc-test: file NAME -->` and `.\\" doc-test: file NAME` mark a block that shows
the file examples/NAME whole.

The commands of a block run in order in one shell (`sh`), with the four programs
first on PATH, in a folder that holds a copy of examples/: one for each document, in
which its blocks run in order, as a reader who follows the document would run them
(a file that one block makes serves the next). Lines are compared
without their trailing blanks (a man page cannot end a line with one). A block that
shows output but is not marked is a fault too: mark it, or mark it
`doc-test: not run` with the reason.

Usage: doc_examples.py SOURCE_DIR MATCHUP CPROSE SHPROSE DOCUMENT...
Status 0: all examples agree; 1: some do not; 77: skipped (no example could run).
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SEPARATOR = "@@doc-test: end of command@@"
CONTINUED = ("|", "\\", "&&")


class Block:
    def __init__(self, document, line, kind, lines, name=None):
        self.document = document
        self.line = line  # the block's first line in the document, from 1
        self.kind = kind  # "session", "file" or "unmarked"
        self.lines = lines
        self.name = name

    def where(self):
        return f"{os.path.basename(self.document)}:{self.line}"


def roff_text(line):
    """The text that a line of a literal block shows."""
    for escape, text in (("\\(dq", '"'), ("\\(aq", "'"), ("\\-", "-"), ("\\&", ""),
                         ("\\e", "\\")):
        line = line.replace(escape, text)
    return line


def marker_of(text):
    """(kind, file name) for a marker's text, or None when it is no marker."""
    match = re.fullmatch(r"doc-test(?::\s*(.*?))?\s*", text)
    if not match:
        return None
    argument = match.group(1) or ""
    if argument == "":
        return ("session", None)
    if argument.startswith("file "):
        return ("file", argument[5:].strip())
    if argument.startswith("not run"):
        return ("not run", None)
    if argument == "ci-recipe":
        return ("ci-recipe", None)  # the CI recipe, run by precommit_hook_test.py
    raise ValueError(f"unknown doc-test marker: {text}")


def marked_blocks(path, marker_text, opens, closes, text_of=lambda text: text):
    """The blocks of a document and their markers: `marker_text(line)` is the text
    of a marker comment (or None), `opens(line)` and `closes(line)` tell a block's
    first and last lines, `text_of` makes a body line plain text."""
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks, marker, index = [], None, 0
    while index < len(lines):
        line = lines[index]
        text = marker_text(line)
        if text is not None and marker_of(text):
            marker = (marker_of(text), index + 1)
        elif opens(line):
            end = index + 1
            while end < len(lines) and not closes(lines[end]):
                end += 1
            body = [text_of(text) for text in lines[index + 1:end]]
            kind, name = marker[0] if marker else ("unmarked", None)
            if marker and marker[1] != index:
                raise ValueError(f"{path}:{marker[1]}: a doc-test marker must stand "
                                 "right before its block")
            blocks.append(Block(path, index + 2, kind, body, name))
            marker, index = None, end
        index += 1
    return blocks


def markdown_blocks(path):
    def comment(line):
        match = re.fullmatch(r"<!--\s*(.*?)\s*-->", line.strip())
        return match.group(1) if match else None
    fence = lambda line: line.startswith("```")  # noqa: E731
    return marked_blocks(path, comment, fence, fence)


def roff_blocks(path):
    return marked_blocks(
        path, lambda line: line[3:].strip() if line.startswith('.\\"') else None,
        lambda line: line.startswith(".Bd -literal"), lambda line: line == ".Ed",
        roff_text)


def second_prompt(line):
    """The column of a second session's prompt on a command line, or None."""
    match = re.search(r"  +(\$ )", line)
    return match.start(1) if line.startswith("$ ") and match else None


def split_columns(lines):
    """The block's lines as one or more sessions, the side-by-side ones cut apart."""
    column = second_prompt(lines[0]) if lines else None
    if column is None:
        return [lines]
    end = 1
    while end < len(lines) and not (lines[end].startswith("$ ") and
                                    second_prompt(lines[end]) != column):
        end += 1
    left = [line[:column].rstrip() for line in lines[:end]]
    right = [line[column:] for line in lines[:end]]
    rest = split_columns(lines[end:])
    return [trim(left), trim(right)] + rest


def trim(lines):
    while lines and lines[-1].strip() == "":
        lines = lines[:-1]
    return lines


def commands_of(lines):
    """[(command, expected output lines)] of a session."""
    steps, index = [], 0
    if lines and not lines[0].startswith("$ "):
        raise ValueError("a session must begin with a command ($ ...)")
    while index < len(lines):
        command = lines[index][2:]
        while command.rstrip().endswith(CONTINUED) and index + 1 < len(lines):
            index += 1
            command += "\n" + lines[index]
        index += 1
        output = []
        while index < len(lines) and not lines[index].startswith("$ "):
            output.append(lines[index].rstrip())
            index += 1
        steps.append((command, trim(output)))
    return steps


def shows_output(lines):
    """Whether a block is a session that shows what a command writes."""
    return any(line.startswith("$ ") for line in lines) and any(
        line.strip() and not line.startswith("$ ") for line in lines)


def run_session(steps, folder, env):
    script = ["exec 2>&1 </dev/null"]
    for command, _ in steps:
        script.append(command)
        script.append(f"doc_test_status=$?; printf '\\n%s\\n' '{SEPARATOR}'; "
                      "(exit $doc_test_status)")
    done = subprocess.run(["sh", "-c", "\n".join(script)], cwd=folder, env=env,
                          stdout=subprocess.PIPE, timeout=120)
    text = done.stdout.decode("utf-8", "replace")
    pieces = text.split("\n" + SEPARATOR + "\n")
    results = []
    for piece in pieces[:len(steps)]:
        results.append(trim([line.rstrip() for line in piece.split("\n")])
                       if piece.strip("\n") else [])
    while len(results) < len(steps):
        results.append(["(the session ended before this command)"])
    return results


def hunspell_ready():
    if shutil.which("python3") is None or shutil.which("hunspell") is None:
        return False
    done = subprocess.run(["hunspell", "-a", "-d", "en_US"], input=b"word\n",
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0


def main(argv):
    if len(argv) < 6:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    source, programs, documents = argv[1], argv[2:5], argv[5:]
    examples = os.path.join(source, "examples")
    spellcheck = os.path.join(source, "spellcheck", "prose-spellcheck")
    work = tempfile.mkdtemp(prefix="matchup-docs.")
    try:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        for program in programs + [spellcheck]:
            os.symlink(os.path.abspath(program),
                       os.path.join(bin_dir, os.path.basename(program)))
        env = {k: v for k, v in os.environ.items() if k not in ("CPROSE", "SHPROSE")}
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        spelling = hunspell_ready()

        failures, ran, skipped = [], 0, 0
        for document in documents:
            reader = roff_blocks if re.search(r"\.[1-9]$", document) else markdown_blocks
            blocks = reader(document)
            folder = os.path.join(work, f"document{documents.index(document)}")
            shutil.copytree(examples, folder)
            marked = [block for block in blocks if block.kind in ("session", "file")]
            if not marked:
                failures.append(f"{document}: no example is marked for this test")
            for block in blocks:
                if block.kind == "unmarked" and shows_output(block.lines):
                    failures.append(f"{block.where()}: a block shows a command's "
                                    "output but is not marked for this test")
                elif block.kind == "file":
                    path = os.path.join(examples, block.name)
                    want = open(path, encoding="utf-8").read().rstrip("\n").split("\n")
                    got = trim([line.rstrip() for line in block.lines])
                    if got != [line.rstrip() for line in want]:
                        failures.append(describe(block, f"examples/{block.name}", got,
                                                 want, "the file"))
                    ran += 1
                elif block.kind == "session":
                    text = "\n".join(block.lines)
                    if "prose-spellcheck" in text and not spelling:
                        skipped += 1
                        continue
                    for lines in split_columns(block.lines):
                        steps = commands_of(lines)
                        for (command, want), got in zip(steps,
                                                        run_session(steps, folder, env)):
                            print(f"{block.where()}: $ {command.splitlines()[0]}")
                            if got != want:
                                failures.append(describe(block, command, want, got))
                    ran += 1
        for failure in failures:
            print("FAIL: " + failure)
        print(f"{ran} examples run, {len(failures)} out of date")
        if failures:
            return 1
        if skipped:
            print(f"SKIP: hunspell with an en_US dictionary is not installed (apt-get "
                  f"install hunspell hunspell-en-us); {skipped} prose-spellcheck "
                  "examples are not run")
            return 77
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def describe(block, what, shown, real, source="the program"):
    """A failure: what the document shows against what `source` gives."""
    diff = "\n".join(difflib.unified_diff(shown, real, "the document", source,
                                          lineterm=""))
    return f"{block.where()}: {what}\n{diff}"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
