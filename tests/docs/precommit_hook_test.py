#!/usr/bin/env python3
"""Runs the pre-commit hook of .pre-commit-hooks.yaml and the CI recipe of the man
page prose-spellcheck(1) on a small git repository, as a team that adopts them would.

The hook: pre-commit hands its entry the changed files whose tags (taken from the
name, and for an executable file from its #! line) meet `types_or` and not
`exclude_types`, and whose path matches `files`. This test picks the files the same
way, with a small table of the tags of the names it uses, checks that exactly the
files that prose-spellcheck can tell C or shell are picked, and runs the entry from
the repository's top with them, the filters on PATH only. Where pre-commit itself is
installed, it runs the hook too (from a copy of this source, offline) and must give
the same reports.

The CI recipe: the man page's script runs with bash after a commit and must report
the misspellings of the files changed since $BASE, ending with status 1 (not that of
xargs or a pipe), and 0 when nothing changed.

Usage: precommit_hook_test.py SOURCE_DIR CPROSE SHPROSE   (status 77: skipped)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_examples  # noqa: E402

TYPO = "recieve"

# path: (executable, text). Each checked file holds the typo once, at a known place.
FILES = {
    "src/main.c": (False, f"/* We {TYPO} the data. */\nint main(void) {{ return 0; }}\n"),
    "src/util.h": (False, f"/* Helpers that {TYPO} nothing. */\n"),
    "src/list.cc": (False, f"// Lists {TYPO} items.\n"),
    "src/map.cpp": (False, f"// Maps {TYPO} keys.\n"),
    "src/set.cxx": (False, f"// Sets {TYPO} members.\n"),
    "src/tree.hpp": (False, f"// Trees {TYPO} leaves.\n"),
    "src/node.hh": (False, f"// Nodes {TYPO} links.\n"),
    "build.sh": (False, f"#!/bin/sh\n# Builds what we {TYPO}.\n"),
    "env.bash": (False, f"# Settings we {TYPO}.\n"),
    "prompt.zsh": (False, f"# A prompt we {TYPO}.\n"),
    "old.ksh": (True, f"#!/bin/ksh\n# Scripts we {TYPO}.\n"),
    "tools/deploy": (True, f"#!/bin/sh\n# Deploys what we {TYPO}.\n"),
    "tools/serve": (True, f"#!/usr/bin/env bash\n# Serves what we {TYPO}.\n"),
    # Not for the hook: prose-spellcheck cannot tell these, or they are not source.
    "notes.txt": (False, f"We {TYPO} mail.\n"),
    "Makefile": (False, f"# We {TYPO} targets.\nall:\n"),
    "src/gen.hxx": (False, f"// Generated {TYPO}.\n"),
    "src/impl.inl": (False, f"// Inline {TYPO}.\n"),
    "login.csh": (False, f"# C shell {TYPO}.\n"),
    "tools/cshtool": (True, f"#!/bin/csh\n# C shell {TYPO}.\n"),
    ".bashrc": (False, f"# Aliases {TYPO}.\n"),
}
# The files that the hook must pass: those prose-spellcheck tells C or shell, but
# for a shell script that is not executable and has no .sh, .bash or .zsh name
# (pre-commit reads #! lines of executable files only).
HOOK_FILES = sorted(["src/main.c", "src/util.h", "src/list.cc", "src/map.cpp",
                     "src/set.cxx", "src/tree.hpp", "src/node.hh", "build.sh",
                     "env.bash", "prompt.zsh", "old.ksh", "tools/deploy",
                     "tools/serve"])

# The tags that pre-commit gives the names and #! lines above, as far as the hook's
# settings look at them.
EXTENSION_TAGS = {
    "c": {"c"}, "h": {"c", "c++"}, "cc": {"c++"}, "cpp": {"c++"}, "cxx": {"c++"},
    "hpp": {"c++"}, "hh": {"c++"}, "hxx": {"c++"}, "inl": {"c++"},
    "sh": {"shell"}, "bash": {"shell", "bash"}, "zsh": {"shell", "zsh"},
    "csh": {"shell", "csh"}, "txt": {"plain-text"},
}
NAME_TAGS = {".bashrc": {"shell", "bash"}, "Makefile": {"makefile"}}
INTERPRETER_TAGS = {"sh": {"shell", "sh"}, "bash": {"shell", "bash"},
                    "ksh": {"shell", "ksh"}, "zsh": {"shell", "zsh"},
                    "csh": {"shell", "csh"}}


def tags_of(path, executable, text):
    name = os.path.basename(path)
    if name in NAME_TAGS:
        return NAME_TAGS[name]
    extension = name.rsplit(".", 1)[1] if "." in name[1:] else ""
    if extension in EXTENSION_TAGS:
        return EXTENSION_TAGS[extension]
    if executable and text.startswith("#!"):
        words = text.split("\n", 1)[0][2:].split()
        interpreter = os.path.basename(words[1] if words[0].endswith("/env") else words[0])
        return INTERPRETER_TAGS.get(interpreter, set())
    return set()


def hook_settings(path):
    """The hook's settings: a plain reading of the one hook in the file."""
    settings = {}
    for line in open(path, encoding="utf-8"):
        match = re.match(r"^-? *(\w+): (.*)$", line.rstrip("\n"))
        if not match or line.startswith("#"):
            continue
        key, value = match.group(1), match.group(2).strip()
        if value.startswith("["):
            settings[key] = {v.strip() for v in value.strip("[]").split(",")}
        else:
            settings[key] = value.strip("'")
    return settings


def picked_by_hook(settings):
    files = re.compile(settings.get("files", ""))
    exclude = re.compile(settings["exclude"]) if "exclude" in settings else None
    wanted, unwanted = settings.get("types_or", set()), settings.get("exclude_types", set())
    picked = []
    for path, (executable, text) in FILES.items():
        tags = tags_of(path, executable, text)
        if (files.search(path) and not (exclude and exclude.search(path))
                and tags & wanted and not tags & unwanted):
            picked.append(path)
    return sorted(picked)


def expected_reports(paths):
    reports = []
    for path in paths:
        for number, line in enumerate(FILES[path][1].split("\n"), 1):
            if TYPO in line:
                reports.append(f"{path}:{number}:{line.index(TYPO) + 1}: {TYPO}")
    return reports


def run(command, cwd, env, **kwargs):
    return subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, **kwargs)


def git(repo, env, *args):
    done = run(["git", "-c", "user.name=Test", "-c", "user.email=test@example.org",
                "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main", *args],
               repo, env)
    if done.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {done.stderr}")
    return done.stdout


def make_repository(repo, env, paths):
    for path in paths:
        executable, text = FILES[path]
        full = os.path.join(repo, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(full, 0o755 if executable else 0o644)


def main(argv):
    source, cprose, shprose = os.path.abspath(argv[1]), argv[2], argv[3]
    failures = []

    def check(what, got, want):
        if got != want:
            failures.append(f"{what}:\n  got:  {got!r}\n  want: {want!r}")

    for tool in ("git", "bash", "hunspell"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return 77
    work = tempfile.mkdtemp(prefix="matchup-hook.")
    try:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        for program in (cprose, shprose):
            os.symlink(os.path.abspath(program), os.path.join(bin_dir, os.path.basename(program)))
        os.symlink(os.path.join(os.path.abspath(source), "spellcheck", "prose-spellcheck"),
                   os.path.join(bin_dir, "prose-spellcheck"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("CPROSE", "SHPROSE") and not k.startswith("GIT_")}
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env["HOME"] = work

        # The hook's choice of files, and its entry run on them as pre-commit runs it.
        settings = hook_settings(os.path.join(source, ".pre-commit-hooks.yaml"))
        picked = picked_by_hook(settings)
        check("the files the hook picks", picked, HOOK_FILES)
        repo = os.path.join(work, "repo")
        os.mkdir(repo)
        git(repo, env, "init", "-q")
        make_repository(repo, env, FILES)
        git(repo, env, "add", "-A")
        entry = settings["entry"].split()
        done = run([os.path.join(source, entry[0])] + entry[1:] + picked, repo, env)
        check("the hook's entry: status", done.returncode, 1)
        check("the hook's entry: reports", sorted(done.stdout.splitlines()),
              sorted(expected_reports(picked)))
        check("the hook's entry: standard error", done.stderr, "")

        # pre-commit itself, where it is installed and the source is a repository.
        if shutil.which("pre-commit") and os.path.exists(os.path.join(source, ".git")):
            env_pc = dict(env, PRE_COMMIT_HOME=os.path.join(work, "pre-commit-home"))
            done = run(["pre-commit", "try-repo", os.path.abspath(source), "prose-spellcheck",
                        "--verbose", "--color=never"], repo, env_pc)
            reports = sorted(line for line in done.stdout.splitlines()
                             if re.match(r"^[\w./]+:\d+:\d+: ", line))
            check("pre-commit try-repo: status", done.returncode, 1)
            check("pre-commit try-repo: reports", reports, sorted(expected_reports(HOOK_FILES)))
            if done.returncode != 1:
                print(done.stdout + done.stderr)
        else:
            print("pre-commit is not installed: its choice of files is modelled only")

        # The CI recipe of the man page, run with bash.
        recipes = [block for block in doc_examples.roff_blocks(
            os.path.join(source, "docs", "man", "prose-spellcheck.1"))
            if block.kind == "ci-recipe"]
        check("CI recipes in prose-spellcheck(1)", len(recipes), 1)
        if recipes:
            script = "\n".join(recipes[0].lines)
            git(repo, env, "commit", "-q", "-m", "first")
            base = git(repo, env, "rev-parse", "HEAD").strip()
            env_ci = dict(env, BASE=base)
            done = run(["bash", "-c", script], repo, env_ci)
            check("the CI recipe with nothing changed: status", done.returncode, 0)
            check("the CI recipe with nothing changed: output", done.stdout + done.stderr, "")
            # Each file changed in a new commit; a shell script that is not
            # executable is found by its #! line too.
            FILES["tools/plain"] = (False, f"#!/bin/sh\n# Plain {TYPO}.\n")
            for path in FILES:
                executable, text = FILES[path]
                FILES[path] = (executable, text + "# changed\n")
            make_repository(repo, env, FILES)
            git(repo, env, "add", "-A")
            git(repo, env, "commit", "-q", "-m", "second")
            done = run(["bash", "-c", script], repo, env_ci)
            check("the CI recipe: status", done.returncode, 1)
            check("the CI recipe: reports", sorted(done.stdout.splitlines()),
                  sorted(expected_reports(HOOK_FILES + ["tools/plain"])))
            check("the CI recipe: standard error", done.stderr, "")
            done = run(["bash", "-c", script], repo, dict(env, BASE="no-such-commit"))
            check("the CI recipe with an unknown BASE: status", done.returncode, 2)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("the hook's entry, pre-commit's choice of files and the CI recipe: all fine")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
