"""Running cprose and shprose: finding them, and filtering many files of a
language in one run of its filter."""

import os
import shutil
import subprocess

from . import Trouble

# The folder of the program that runs: the filters installed beside it come first
# after the environment. The entry sets it; the package's parent by default.
program_folder = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))


def find_filter(name):
    """The path of cprose or shprose: environment, beside the program, PATH, then
    this repository's build."""
    path = os.environ.get(name.upper())
    if path:
        return path
    path = os.path.join(program_folder, name)
    if os.path.isfile(path) and os.access(path, os.X_OK):
        return path
    path = shutil.which(name)
    if path:
        return path
    path = os.path.join(program_folder, os.pardir, "build", "release", "filters", name)
    if os.access(path, os.X_OK):
        return os.path.normpath(path)
    raise Trouble(f"{name} not found: set ${name.upper()}, put it on PATH or run make")


def run_filter(command, data):
    try:
        done = subprocess.run([command], input=data, capture_output=True, check=False)
    except OSError as e:
        raise Trouble(f"{command}: {e.strerror}")
    if done.returncode != 0:
        raise Trouble(f"{command} failed: "
                      + done.stderr.decode("utf-8", "replace").strip())
    return done.stdout


# go through one filter run, one after the other. After each file comes a closer
# that brings the filter back to code from any state the pre-pass leaves it in (a
# comment, a slash, a backslash or a dollar sign at the end), then a string whose
# text must come out as it is: when it does not, that file is filtered alone.
CLOSERS = {"cprose": b" */\n", "shprose": b" \n"}
MARKER = b'"\x07\x07"\n'
BATCH_BYTES = 1 << 24


def filter_all(loaded):
    """The filter's output for each loaded file."""
    outputs = [None] * len(loaded)
    for language, closer in CLOSERS.items():
        todo = [i for i, item in enumerate(loaded) if item.language == language]
        command = find_filter(language) if todo else None
        while todo:
            batch, size = [], 0
            while todo and (not batch or size < BATCH_BYTES):
                batch.append(todo.pop(0))
                size += len(loaded[batch[-1]].copy)
            if len(batch) == 1:
                outputs[batch[0]] = run_filter(command, loaded[batch[0]].copy)
                continue
            stream = b"".join(loaded[i].copy + closer + MARKER for i in batch)
            out = run_filter(command, stream)
            at = 0
            for number, i in enumerate(batch):
                length = len(loaded[i].copy)
                mark = at + length + len(closer) + 1
                if out[mark:mark + 2] != b"\x07\x07":
                    outputs[i] = run_filter(command, loaded[i].copy)
                    todo[:0] = batch[number + 1:]
                    break
                outputs[i] = out[at:at + length]
                at += length + len(closer) + len(MARKER)
    return outputs

