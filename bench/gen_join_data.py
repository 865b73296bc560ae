#!/usr/bin/env python3
"""Writes the sorted input files for bench/join.sh.

Usage: gen_join_data.py DIR [LINES]

Writes into DIR (created if missing) pairs of files sorted in byte order (the order of
LC_ALL=C sort), both on the key, the first field, and as whole lines, so that
`comm -12` can merge them too. LINES (default 2000000) is the number of lines of each
file:

  one1 one2    one-to-one keys; about 30% of each file's keys are missing from the other
  many1 many2  many-to-many: each key has a group of 1 to 5 lines in both files
  keyed1 keyed2
               the lines of many1/many2 after a first field that is the same in every
               line of a file, for a join keyed on the second field
  wide1 wide2  one-to-one keys as in one1/one2, lines of 20 fields
  csv1 csv2    one-to-one keys as in one1/one2, comma-separated with empty fields
  long1 long2  one-to-one keys as in one1/one2, then 100 to 300 bytes of words
  aligned1 aligned2
               one-to-one keys as in one1/one2, then columns of fixed width padded
               with runs of blanks (as a listing or a report prints them), some
               lines with trailing blanks
  big1 big2    file 2 holds a group of LINES/2 lines with the same key, joined with
               3 lines of file 1; the other keys of file 2 are unpaired

Keys are a letter and a zero-padded number of fixed width, so that key order, whole
line order and numeric order agree and awk never reads a key as a number. Within a
group, lines are written in increasing order of their text. The text after the key
repeats with a period of some ten thousand lines. The output depends only on LINES (a
fixed random seed).
"""

import os
import random
import sys

SEED = 20261213
CHUNK = 100_000  # lines per write
# Lines after the key repeat with this period; precomputing them keeps generation fast.
PERIOD = 10007

WORDS = ("alder", "birch", "cedar", "delta", "ember", "fjord", "grove", "heath",
         "inlet", "juniper", "kelp", "larch", "maple", "north", "oak", "pine",
         "quartz", "reed", "spruce", "thorn", "umber", "vale", "willow", "yarrow")


def key(i):
    return "k%09d" % i


class Writer:
    """Buffers lines and writes them in chunks."""

    def __init__(self, path):
        self.file = open(path, "w", encoding="ascii", newline="\n")
        self.lines = []

    def add(self, line):
        self.lines.append(line)
        if len(self.lines) >= CHUNK:
            self.flush()

    def flush(self):
        if self.lines:
            self.file.write("\n".join(self.lines))
            self.file.write("\n")
            self.lines = []

    def close(self):
        self.flush()
        self.file.close()


def one_to_one_pattern(lines, rng):
    """Which file(s) each key of a sorted key sequence goes to: 0 both, 1 only
    file 1, 2 only file 2. 70% of each file's lines are paired."""
    paired = lines * 7 // 10
    unpaired = lines - paired
    pattern = bytearray([0]) * paired + bytearray([1]) * unpaired + bytearray([2]) * unpaired
    rng.shuffle(pattern)
    return pattern


def write_one_to_one(directory, pattern, name, tail1, tail2):
    """Writes key i followed by tail1(i) or tail2(i) (the rest of the line, from the
    delimiter after the key on) to the files that `pattern` gives it to."""
    tails1 = [tail1(t) for t in range(PERIOD)]
    tails2 = [tail2(t) for t in range(PERIOD)]
    with open(os.path.join(directory, name + "1"), "w", encoding="ascii") as f1, \
            open(os.path.join(directory, name + "2"), "w", encoding="ascii") as f2:
        for start in range(0, len(pattern), CHUNK):
            out1 = []
            out2 = []
            for i in range(start, min(start + CHUNK, len(pattern))):
                where = pattern[i]
                k = "k%09d" % i
                if where != 2:
                    out1.append(k + tails1[i % PERIOD])
                if where != 1:
                    out2.append(k + tails2[i % PERIOD])
            f1.write("".join(out1))
            f2.write("".join(out2))


def gen_one(directory, pattern):
    nw = len(WORDS)
    write_one_to_one(
        directory, pattern, "one",
        lambda i: " %s %d\n" % (WORDS[i % nw], i * 7 % 100000),
        lambda i: " %s-%d %s\n" % (WORDS[(i * 5) % nw], i % 1000, WORDS[(i * 11) % nw]))


def gen_wide(directory, pattern):
    nw = len(WORDS)
    # 19 fields after the key, short words and numbers.
    write_one_to_one(
        directory, pattern, "wide",
        lambda i: " " + " ".join(
            WORDS[(i + j) % nw][:5] if j & 1 else str((i * (j + 3)) % 10000) for j in range(19)) + "\n",
        lambda i: " " + " ".join(
            WORDS[(i * 3 + j) % nw][:4] if j & 1 else str((i + j * 37) % 1000) for j in range(19)) + "\n")


def gen_csv(directory, pattern):
    nw = len(WORDS)

    def fields(i, salt, n):
        # Fields are empty in a pattern that moves with the line, the last included.
        return ",".join("" if (i + j * salt) % 4 == 0 else "%s%d" % (WORDS[(i + j) % nw][:3], (i + j) % 100)
                        for j in range(n))

    write_one_to_one(
        directory, pattern, "csv",
        lambda i: "," + fields(i, 3, 5) + "\n",
        lambda i: "," + fields(i, 5, 4) + "\n")


def gen_long(directory, pattern):
    nw = len(WORDS)

    def sentence(i, salt):
        # Words and now and then a number, single blanks apart, 100 to 300 bytes.
        size = 100 + (i * 7919 + salt) % 201
        words = []
        length = 0
        j = 0
        while length < size:
            if (i + j * salt) % 7 == 0:
                word = str((i * 31 + j * salt) % 100000)
            else:
                word = WORDS[(i * salt + j * 13) % nw]
            words.append(word)
            length += len(word) + 1
            j += 1
        return " " + " ".join(words) + "\n"

    write_one_to_one(directory, pattern, "long",
                     lambda i: sentence(i, 3), lambda i: sentence(i, 11))


def gen_aligned(directory, pattern):
    nw = len(WORDS)
    months = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")

    def trailing(i):
        return " " * ((i % 4) + 1) if i % 5 == 0 else ""

    def listing(i):
        # As a long directory listing: mode, links, owner, group, size, date, name.
        return "  %-10s %3d %-8s %-8s %9d %s %2d %02d:%02d %s%s\n" % (
            "-rw-r--r--" if i % 3 else "drwxr-xr-x", 1 + i % 12, WORDS[i % nw],
            WORDS[(i * 7) % nw], (i * 7919) % 10000000, months[i % 12], 1 + i % 28,
            i % 24, i % 60, WORDS[(i * 5) % nw] + ".txt", trailing(i))

    def processes(i):
        # As a process table: pid, user, cpu, memory, state, time, command.
        return "   %6d %-8s %5.1f %5.1f %-4s %8s  %s%s\n" % (
            (i * 13) % 100000, WORDS[(i * 3) % nw], (i % 1000) / 10, (i % 317) / 10,
            "SR"[i % 2] + ("s" if i % 3 else ""), "%d:%02d" % (i % 90, i % 60),
            "/usr/bin/" + WORDS[(i * 11) % nw], trailing(i + 2))

    write_one_to_one(directory, pattern, "aligned", listing, processes)


def gen_many(directory, lines, rng):
    w1 = Writer(os.path.join(directory, "many1"))
    w2 = Writer(os.path.join(directory, "many2"))
    k1 = Writer(os.path.join(directory, "keyed1"))
    k2 = Writer(os.path.join(directory, "keyed2"))
    left1 = left2 = lines
    i = 0
    nw = len(WORDS)
    sizes = rng.choices(range(1, 6), k=2 * lines)  # at least one line per key: enough
    while left1 or left2:
        k = key(i)
        g1 = min(sizes[2 * i], left1)
        g2 = min(sizes[2 * i + 1], left2)
        for j in range(g1):
            line = "%s a%d %s %d" % (k, j, WORDS[(i + j) % nw], i % 10000)
            w1.add(line)
            k1.add("left " + line)
        for j in range(g2):
            line = "%s b%d %s-%d" % (k, j, WORDS[(i * 3 + j) % nw], i % 1000)
            w2.add(line)
            k2.add("right " + line)
        left1 -= g1
        left2 -= g2
        i += 1
    for w in (w1, w2, k1, k2):
        w.close()


def gen_big(directory, lines):
    group = lines // 2
    before = (lines - group) // 2
    after = lines - group - before
    big = key(before)
    with open(os.path.join(directory, "big1"), "w", encoding="ascii") as f:
        f.write("".join("%s first-%d\n" % (big, j) for j in range(3)))
    w2 = Writer(os.path.join(directory, "big2"))
    for i in range(before):
        w2.add("%s before %d" % (key(i), i))
    for j in range(group):
        w2.add("%s g%09d member" % (big, j))
    for i in range(before + 1, before + 1 + after):
        w2.add("%s after %d" % (key(i), i))
    w2.close()


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write("usage: gen_join_data.py DIR [LINES]\n")
        return 2
    directory = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) == 3 else 2_000_000
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(SEED)
    pattern = one_to_one_pattern(lines, rng)
    gen_one(directory, pattern)
    gen_many(directory, lines, rng)
    gen_wide(directory, pattern)
    gen_csv(directory, pattern)
    gen_long(directory, pattern)
    gen_aligned(directory, pattern)
    gen_big(directory, lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
