#!/usr/bin/env python3
"""Runs doc_examples.py on drift.md, a document that has drifted from the programs
in each way the runner must catch, and checks that it fails and names each place
(and only those).

Usage: drift_test.py SOURCE_DIR MATCHUP CPROSE SHPROSE
"""

import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
done = subprocess.run([sys.executable, os.path.join(here, "doc_examples.py"), *sys.argv[1:5],
                       os.path.join(here, "drift.md")],
                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
failed = sorted(set(re.findall(r"^FAIL: (drift\.md:\d+): ([^\n]*)", done.stdout, re.M)))
want = [
    ("drift.md:16", "matchup people.txt phones.txt"),
    ("drift.md:25", "examples/phones.txt"),
    ("drift.md:31", "a block shows a command's output but is not marked for this test"),
    ("drift.md:39", "cat customers.txt"),
]
if done.returncode != 1 or failed != want or "4 examples run, 4 out of date" not in done.stdout:
    print(done.stdout)
    print(f"FAIL: status {done.returncode} (want 1); failures named: {failed}; want: {want}")
    sys.exit(1)
print("doc_examples.py names every drifted example of drift.md, and no other")
