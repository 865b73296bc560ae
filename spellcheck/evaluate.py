#!/usr/bin/env python3
"""Measures prose-spellcheck on real files of this machine that nobody here wrote.

Usage: evaluate.py [--seed N] [--files N] [--typos N] [--tool PATH] [--show]
                   [--vim] [--alone] [--tree DIR] [--long-line MB]

Picks --files C headers from /usr/include and as many shell scripts from /usr/bin,
/usr/sbin and /usr/share with a fixed seed, copies them under /tmp, and prints:
- the reports on each file as it is (with --show, the reports themselves);
- the CPU time of the run on the headers and on the scripts, with suggestions;
- the misspellings planted at known places in comments and strings (--typos of
  them, spread over both kinds of file), and how many are reported at their exact
  line and byte column.
--vim opens the reports on the planted copies in vim's quickfix list and counts
the entries whose cursor lands on the reported word. --alone checks each planted
copy alone and counts the files whose reports differ from those of the run. --tree DIR also times a run
over every .h file under DIR, and --long-line MB one over a comment line of that
many megabytes with a misspelling in every hundredth phrase. This is a measure,
not a test: it passes or fails nothing. Figures are whole-process CPU times (user +
system) of the tool and everything it runs.
"""

import argparse
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
SHELL_LINE = re.compile(rb"#!\s*\S*/(?:env\s+)?(?:ba|da)?sh(?:\s|$)")


def headers():
    found = []
    for folder, dirs, files in os.walk("/usr/include"):
        dirs.sort()
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".h")]
    return found


def first_line(path):
    try:
        with open(path, "rb") as f:
            return f.read(80).split(b"\n")[0]
    except OSError:
        return b""


def scripts():
    found = []
    for folder in ("/usr/bin", "/usr/sbin"):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if (os.path.isfile(path) and not os.path.islink(path)
                    and SHELL_LINE.match(first_line(path))):
                found.append(path)
    for folder, dirs, files in os.walk("/usr/share"):
        dirs.sort()
        found += [os.path.join(folder, f) for f in sorted(files)
                  if f.endswith(".sh") and not os.path.islink(os.path.join(folder, f))]
    return found


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_tool(tool, files, options=()):
    """Runs the tool; returns its output lines and its CPU and wall seconds."""
    cpu, wall = cpu_of_children(), time.monotonic()
    done = subprocess.run([sys.executable, tool, *options, *files],
                          capture_output=True, check=False)
    cpu, wall = cpu_of_children() - cpu, time.monotonic() - wall
    if done.returncode not in (0, 1, 2):
        sys.exit(f"evaluate: the tool failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8", "replace").splitlines(), cpu, wall


def rejected(words):
    """The words that hunspell (en_US and en_GB where installed) rejects."""
    done = subprocess.run(["hunspell", "-d", dictionaries(), "-l"],
                          input="\n".join(words).encode(), capture_output=True,
                          check=True)
    return set(done.stdout.decode().split())


def dictionaries():
    probe = subprocess.run(["hunspell", "-d", "en_US,en_GB", "-l"], input=b"x\n",
                           capture_output=True, check=False)
    return "en_US,en_GB" if probe.returncode == 0 else "en_US"


def filter_of(path):
    return "cprose" if path.endswith(".h") else "shprose"


def prose_of(data, program, filters):
    return subprocess.run([os.path.join(filters, program)], input=data,
                          capture_output=True, check=True).stdout


# A place to plant a typo: a word of small letters, in prose, on a line that the
# source shows to be a comment or a one-line string.
CANDIDATE = re.compile(rb"(?<![\w'@%\\$./-])[a-z]{5,12}(?![\w'@./-])")
COMMENT_LINE = {"cprose": re.compile(rb"^\s*(?:/\*|\*|//)"),
                "shprose": re.compile(rb"^\s*#(?!!)")}
STRING = re.compile(rb'"[^"\n\\$`]*"')


def candidates(data, prose, program):
    """(offset, word) of the words where a typo may be planted."""
    found = []
    at = 0
    for line, prose_line in zip(data.split(b"\n"), prose.split(b"\n")):
        spans = []
        if COMMENT_LINE[program].match(line):
            spans.append((0, len(line)))
        spans += [m.span() for m in STRING.finditer(line)]
        for start, end in spans:
            for m in CANDIDATE.finditer(prose_line[start:end]):
                s = start + m.start()
                if line[s:start + m.end()] == m.group():
                    found.append((at + s, m.group().decode()))
        at += len(line) + 1
    return found


def misspell(word, rng):
    """A misspelling of a word: two inner letters swapped, one dropped or doubled."""
    i = rng.randrange(1, len(word) - 2)
    how = rng.randrange(3)
    if how == 0 and word[i] != word[i + 1]:
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    if how == 1:
        return word[:i] + word[i + 1:]
    return word[:i] + word[i] + word[i:]


def plant(copies, count, rng, filters):
    """Plants count typos in the copies; returns {(path, line, column, typo)}."""
    planted = set()
    per_file = {}
    for path in copies:
        with open(path, "rb") as f:
            data = f.read()
        program = filter_of(path) if path.endswith(".h") else "shprose"
        per_file[path] = (data, candidates(data, prose_of(data, program, filters),
                                           program))
    usable = [p for p in copies if per_file[p][1]]
    changes = {}
    tries = 0
    while len(planted) < count and tries < 50 * count:
        tries += 1
        path = rng.choice(usable)
        offset, word = rng.choice(per_file[path][1])
        if offset in changes.setdefault(path, {}):
            continue
        typo = misspell(word, rng)
        if typo == word or len(typo) != len(word) or not rejected([typo]):
            continue
        changes[path][offset] = (word, typo)
        data = per_file[path][0]
        line = data.count(b"\n", 0, offset) + 1
        column = offset - (data.rfind(b"\n", 0, offset) + 1) + 1
        planted.add((path, line, column, typo))
    for path, spots in changes.items():
        data = bytearray(per_file[path][0])
        for offset, (word, typo) in spots.items():
            data[offset:offset + len(word)] = typo.encode()
        with open(path, "wb") as f:
            f.write(data)
    return planted


def copy_sample(paths, folder, prefix):
    copies = []
    for number, path in enumerate(paths):
        name = f"{prefix}{number:02d}-{os.path.basename(path)}"
        if prefix == "s" and not name.endswith(".sh"):
            name += ".sh"
        copy = os.path.join(folder, name)
        shutil.copyfile(path, copy)
        copies.append(copy)
    return copies


def parse(report):
    path, line, column, rest = report.split(":", 3)
    return path, int(line), int(column), rest.strip().split(" ")[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--files", type=int, default=25)
    parser.add_argument("--typos", type=int, default=40)
    parser.add_argument("--tool", default=os.path.join(HERE, "prose-spellcheck"))
    parser.add_argument("--filters", default=os.path.join(HERE, os.pardir, "build",
                                                           "release", "filters"))
    parser.add_argument("--show", action="store_true")
    parser.add_argument("--tree")
    parser.add_argument("--long-line", type=float)
    parser.add_argument("--vim", action="store_true")
    parser.add_argument("--alone", action="store_true")
    args = parser.parse_args()
    os.environ.setdefault("CPROSE", os.path.join(args.filters, "cprose"))
    os.environ.setdefault("SHPROSE", os.path.join(args.filters, "shprose"))
    byte_columns = b"--columns" in subprocess.run(
        [sys.executable, args.tool, "--help"], capture_output=True).stdout

    rng = random.Random(args.seed)
    picked_headers = rng.sample(headers(), args.files)
    picked_scripts = rng.sample(scripts(), args.files)
    work = tempfile.mkdtemp(prefix="spellcheck-eval.")
    try:
        total = 0
        for kind, paths, prefix in (("headers", picked_headers, "h"),
                                    ("scripts", picked_scripts, "s")):
            copies = copy_sample(paths, work, prefix)
            reports, cpu, wall = run_tool(args.tool, copies)
            counts = {}
            for report in reports:
                name = report.split(":", 1)[0]
                counts[name] = counts.get(name, 0) + 1
            print(f"== {kind}: {len(reports)} reports, {cpu:.2f} s CPU, "
                  f"{wall:.2f} s wall")
            for copy, path in zip(copies, paths):
                print(f"  {counts.get(copy, 0):4d}  {path}")
            if args.show:
                for report in reports:
                    print("    " + report.replace(work + "/", ""))
            total += len(reports)
        print(f"== reports in all: {total}")

        planted_copies = copy_sample(picked_headers, work, "ph") + copy_sample(
            picked_scripts, work, "ps")
        planted = plant(planted_copies, args.typos, random.Random(args.seed),
                        args.filters)
        reports, cpu, wall = run_tool(args.tool, planted_copies, ["--no-suggestions"])
        found = {parse(r) for r in reports if ": note:" not in r}
        if not byte_columns:
            found = {(p, l, byte_column(p, l, c), w) for p, l, c, w in found}
        hits = planted & found
        print(f"== planted typos found at their line and column: {len(hits)}"
              f" of {len(planted)}")
        for miss in sorted(planted - hits):
            print("  missed: " + ":".join(map(str, miss)).replace(work + "/", ""))

        if args.vim:
            print(f"== vim's quickfix on the reports above: {vim_check(reports, work)}")
        if args.alone:
            differ = 0
            for copy in planted_copies:
                alone = run_tool(args.tool, [copy], ["--no-suggestions"])[0]
                if alone != [r for r in reports if r.startswith(copy + ":")]:
                    differ += 1
                    print("  differs alone: " + copy.replace(work + "/", ""))
            print(f"== files whose reports alone differ from the run: {differ} of "
                  f"{len(planted_copies)}")
        if args.tree:
            tree = sorted(os.path.join(f, n) for f, _, names in os.walk(args.tree)
                          for n in names if n.endswith(".h"))
            reports, cpu, wall = run_tool(args.tool, tree)
            print(f"== {args.tree}: {len(tree)} headers, {len(reports)} reports, "
                  f"{cpu:.2f} s CPU, {wall:.2f} s wall")
        if args.long_line:
            path = os.path.join(work, "long.c")
            # Multi-byte text, and a misspelling in every hundredth piece.
            unit = "a word of prose \u2192 " * 99 + "a teh of prose \u2192 "
            with open(path, "w", encoding="utf-8") as f:
                f.write("/* " + unit * int(args.long_line * 1e6 / len(unit.encode()))
                        + "teh */\n")
            reports, cpu, wall = run_tool(args.tool, [path])
            print(f"== a line of {os.path.getsize(path) / 1e6:.1f} MB: "
                  f"{len(reports)} reports, {cpu:.2f} s CPU, {wall:.2f} s wall")
    finally:
        shutil.rmtree(work)


VIM_SCRIPT = r"""
set nocompatible hidden efm=%f:%l:%c:\ %m
cfile REPORTS
let s:bad = []
let s:list = getqflist()
for s:i in range(1, len(s:list))
  silent execute 'cc ' . s:i
  let s:word = matchstr(s:list[s:i - 1].text, '^\S\+')
  if strpart(getline('.'), col('.') - 1, len(s:word)) !=# s:word
    call add(s:bad, s:list[s:i - 1].text)
  endif
endfor
call writefile([len(s:list) . ' ' . len(s:bad)] + s:bad, 'RESULT')
qall!
"""


def vim_check(reports, work):
    """Opens the reports in vim's quickfix list and counts the entries whose
    cursor does not land on the reported word."""
    if not shutil.which("vim"):
        return "vim is not installed"
    listed = os.path.join(work, "reports.txt")
    result = os.path.join(work, "vim-result.txt")
    script = os.path.join(work, "check.vim")
    with open(listed, "w", encoding="utf-8") as f:
        f.write("".join(r + "\n" for r in reports if ": note:" not in r))
    with open(script, "w") as f:
        f.write(VIM_SCRIPT.replace("REPORTS", listed).replace("RESULT", result))
    subprocess.run(["vim", "-Nu", "NONE", "-i", "NONE", "-es", "-S", script],
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                   check=False)
    with open(result) as f:
        total, bad = f.readline().split()
    return f"{int(total) - int(bad)} of {total} entries land on their word"


def byte_column(path, line, column):
    """The byte column of a character column (for a tool that counts characters)."""
    with open(path, "rb") as f:
        text = f.read().split(b"\n")[line - 1].decode("utf-8", "surrogateescape")
    return len(text[:column - 1].encode("utf-8", "surrogateescape")) + 1


if __name__ == "__main__":
    main()
