#!/usr/bin/env python3
"""Compares two matchup builds on the join benchmark's shapes and on shapes made from them.

Usage: compare_builds.py BEFORE AFTER [--rounds N] [--copies N] [SHAPE...]

BEFORE and AFTER are matchup binaries. The inputs are bench/join.sh's (run it once
first; BENCH_DIR and BENCH_LINES as there); the other shapes are made from them in the
same directory, once: the key after a first field (keyed on the second field), after
two (on the third), tabs and runs of blanks in some lines, a second delimiter in every
other comma-separated line, a tab in one line of ten and of four, and long lines with
two blanks after the key, with a tab for their third blank or with a blank at the end
(lines that are not plain, whose fields after the key lie one blank apart or not).

For each shape, every build's output must be byte for byte the same as BEFORE's (the
run stops where it is not), and then each command runs in rounds, every command once a
round after an untimed one, so that bursts of load on a shared machine fall on all of
them alike. Each build runs as several copies of its binary (--copies, default 3): on
some machines two copies of the same bytes differ by several percent in CPU time, by
where they land in memory, and one copy says little. It prints, per shape, the median
over a build's copies of each copy's least CPU time (user + system) in ms, its ratio to
that of LC_ALL=C comm -12 --nocheck-order on the same files, and AFTER over BEFORE.

It installs nothing and writes only under the inputs' directory and a temporary one.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

# name: (file 1, file 2, matchup's options)
SHAPES = {
    "one": ("one1", "one2", []),
    "one-a": ("one1", "one2", ["-a"]),
    "many": ("many1", "many2", []),
    "many-a": ("many1", "many2", ["-a"]),
    "keyed": ("keyed1", "keyed2", ["-j", "2"]),
    "keyed-o": ("keyed1", "keyed2", ["-j", "2", "-o", "1.3", "2.3"]),
    "wide": ("wide1", "wide2", []),
    "wide-o": ("wide1", "wide2", ["-o", "1.1", "2.3"]),
    "csv": ("csv1", "csv2", ["-t,"]),
    "csv-a": ("csv1", "csv2", ["-t,", "-a"]),
    "long": ("long1", "long2", []),
    "aligned": ("aligned1", "aligned2", []),
    "big": ("big1", "big2", []),
    # Made from the files above.
    "one-o": ("one1", "one2", ["-o", "1.1", "1.2", "2.2"]),
    "csv-o": ("csv1", "csv2", ["-t,", "-a", "-o", "1.2", "2.2"]),
    "many-o": ("many1", "many2", ["-o", "1.2", "2.2"]),
    "j3": ("j3a", "j3b", ["-j", "3"]),
    "j3csv": ("j3c", "j3d", ["-t,", "-j", "3"]),
    "tabs": ("tabs1", "tabs2", []),
    "semi": ("semi1", "semi2", ["-t,;"]),
    "mix10": ("mix10a", "mix10b", []),
    "mix25": ("mix25a", "mix25b", []),
    "widej": ("widej1", "widej2", ["-j", "2"]),
    "widej-o": ("widej1", "widej2", ["-j", "2", "-o", "1.2", "2.4"]),
    "alignedj": ("alignedj1", "alignedj2", ["-j", "2"]),
    "alignedj-o": ("alignedj1", "alignedj2", ["-j", "2", "-o", "1.2"]),
    "aligned-o": ("aligned1", "aligned2", ["-o", "1.1"]),
    "aligned-a": ("aligned1", "aligned2", ["-a"]),
    "longrun": ("longrun1", "longrun2", []),
    "longtab": ("longtab1", "longtab2", []),
    "longtail": ("longtail1", "longtail2", []),
    "longtail-a": ("longtail1", "longtail2", ["-a"]),
}


def derive(line_number, line, how):
    """One line of a made file: `line`, the `line_number`-th (from 1) of its source."""
    if how == "first":
        return "x " + line
    if how == "two":
        return "x%d y %s" % (line_number % 7, line)
    if how == "two,":
        return "x%d,y,%s" % (line_number % 7, line)
    if how == "tabs":
        if line_number % 3 == 0:
            return line.replace(" ", "\t", 1)
        if line_number % 5 == 0:
            return line.replace(" ", "   ", 1)
        return line
    if how == "semi":
        return line.replace(",", ";", 1) if line_number % 2 == 0 else line
    if how == "mix10":
        return line.replace(" ", "\t", 1) if line_number % 10 == 0 else line
    if how == "mix25":
        return line.replace(" ", "\t", 1) if line_number % 4 == 0 else line
    if how == "run":
        return line.replace(" ", "  ", 1)
    if how == "tab3":
        parts = line.split(" ", 3)
        return " ".join(parts[:3]) + "\t" + parts[3] if len(parts) == 4 else line
    if how == "tail":
        return line[:-1] + " \n" if line.endswith("\n") else line + " "
    raise ValueError(how)


# made file: (source file, how)
MADE = {
    "j3a": ("one1", "two"), "j3b": ("one2", "two"),
    "j3c": ("csv1", "two,"), "j3d": ("csv2", "two,"),
    "tabs1": ("one1", "tabs"), "tabs2": ("one2", "tabs"),
    "semi1": ("csv1", "semi"), "semi2": ("csv2", "semi"),
    "mix10a": ("one1", "mix10"), "mix10b": ("one2", "mix10"),
    "mix25a": ("one1", "mix25"), "mix25b": ("one2", "mix25"),
    "widej1": ("wide1", "first"), "widej2": ("wide2", "first"),
    "alignedj1": ("aligned1", "first"), "alignedj2": ("aligned2", "first"),
    "longrun1": ("long1", "run"), "longrun2": ("long2", "run"),
    "longtab1": ("long1", "tab3"), "longtab2": ("long2", "tab3"),
    "longtail1": ("long1", "tail"), "longtail2": ("long2", "tail"),
}


def make_inputs(data):
    for name, (source, how) in MADE.items():
        path = os.path.join(data, name)
        if os.path.exists(path):
            continue
        partial = path + ".part"
        with open(os.path.join(data, source), encoding="latin-1", newline="") as src, \
                open(partial, "w", encoding="latin-1", newline="") as out:
            for number, line in enumerate(src, 1):
                out.write(derive(number, line, how))
        os.replace(partial, path)


def cpu_ms(command):
    """Runs `command` with its output to /dev/null; its CPU time in ms."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        pid = os.fork()
        if pid == 0:
            os.dup2(devnull, 1)
            os.execv(command[0], command)
        _, status, usage = os.wait4(pid, 0)
    finally:
        os.close(devnull)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) > 1:
        sys.exit("compare_builds: %s failed" % " ".join(command))
    return (usage.ru_utime + usage.ru_stime) * 1000


def output_digest(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, check=False)
    return hashlib.sha256(result.stdout).hexdigest(), result.returncode


def main():
    parser = argparse.ArgumentParser(description="Compares two matchup builds.")
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("shapes", nargs="*", metavar="SHAPE",
                        help="shapes to run (default all): " + " ".join(SHAPES))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--copies", type=int, default=3)
    args = parser.parse_intermixed_args()
    for shape in args.shapes:
        if shape not in SHAPES:
            parser.error("no shape %s" % shape)
    lines = os.environ.get("BENCH_LINES", "2000000")
    data = os.path.join(os.environ.get("BENCH_DIR", "/tmp/matchup-bench"), "lines-" + lines)
    if not os.path.exists(os.path.join(data, ".complete")):
        sys.exit("compare_builds: no inputs under %s (run bench/join.sh first)" % data)
    make_inputs(data)
    os.environ["LC_ALL"] = "C"
    comm = shutil.which("comm") or sys.exit("compare_builds: comm is missing")

    with tempfile.TemporaryDirectory(prefix="matchup-compare.") as scratch:
        builds = []
        for label, binary in (("before", args.before), ("after", args.after)):
            copies = []
            for i in range(args.copies):
                copy = os.path.join(scratch, "%s%d" % (label, i))
                shutil.copy2(binary, copy)
                copies.append(copy)
            builds.append((label, copies))
        print("%-11s %22s %22s %12s" % ("shape", "before ms (/comm)", "after ms (/comm)",
                                         "after/before"))
        for shape in args.shapes or SHAPES:
            file1, file2, options = SHAPES[shape]
            files = [os.path.join(data, file1), os.path.join(data, file2)]
            want = output_digest([args.before] + options + files)
            if output_digest([args.after] + options + files) != want:
                sys.exit("compare_builds: %s: the outputs differ" % shape)
            commands = [("comm", [comm, "-12", "--nocheck-order"] + files)]
            for label, copies in builds:
                commands += [(copy, [copy] + options + files) for copy in copies]
            times = {name: [] for name, _ in commands}
            for _, command in commands:
                cpu_ms(command)
            for _ in range(args.rounds):
                for name, command in commands:
                    times[name].append(cpu_ms(command))
            peer = min(times["comm"])
            row = []
            for label, copies in builds:
                row.append(statistics.median(min(times[copy]) for copy in copies))
            print("%-11s %12.1f (%6.3f) %12.1f (%6.3f) %12.3f" % (
                shape, row[0], row[0] / peer, row[1], row[1] / peer, row[1] / row[0]),
                flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
