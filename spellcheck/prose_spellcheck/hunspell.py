"""The hunspell processes: the dictionaries that check the words, and the one that
suggests, kept running for the run; and the Speller, which asks them about each
distinct word once and holds the rules by which a word that hunspell rejects is
still accepted as two words joined."""

import os
import re
import subprocess

from . import Trouble

DICTIONARY_FOLDERS = ("/usr/share/hunspell", "/usr/share/myspell/dicts",
                      "/usr/share/myspell", "/usr/local/share/hunspell")
# Prefixes that a writer joins in front of a word: a word made of one and a word
# of three letters or more that the dictionary knows is a word too (subshell,
# multiline, autodetect). Each is a word of the dictionary itself.
PREFIXES = ("sub", "pre", "non", "multi", "inter", "over", "super", "auto", "post",
            "semi")


class Dictionary:
    """One hunspell in pipe mode, kept running for the run. Unless suggest is
    "full", its suggestions come from the dictionary's own rules only (none at all
    when suggest is false), without the n-gram search, which costs most of the
    time and is asked only for the words that get no other suggestion."""

    def __init__(self, name, personal, work, suggest=True):
        self.name = name
        loaded = name if suggest == "full" else self.quick(name, work, suggest)
        command = ["hunspell", "-a", "-i", "utf-8", "-d", loaded]
        if personal:
            command += ["-p", personal]
        try:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
        except FileNotFoundError:
            raise Trouble("hunspell not found "
                          "(apt-get install hunspell hunspell-en-us hunspell-en-gb)")
        greeting = self.process.stdout.readline()
        if not greeting.startswith(b"@(#)"):
            message = self.process.stderr.read().decode("utf-8", "replace").strip()
            self.close()
            raise Trouble(f"hunspell -d {name} failed: {message}")

    @staticmethod
    def quick(name, work, suggest):
        """The dictionary to load: a copy of the affix file that turns the n-gram
        suggestions off (and all the others too unless suggest), beside the word
        file, when the two can be found."""
        if "/" in name:
            base = name
        else:
            folders = os.environ.get("DICPATH", "").split(os.pathsep)
            base = next((os.path.join(f, name) for f in [*folders, *DICTIONARY_FOLDERS]
                         if f and os.path.isfile(os.path.join(f, name + ".aff"))
                         and os.path.isfile(os.path.join(f, name + ".dic"))), None)
            if base is None:
                return name
        try:
            with open(base + ".aff", "rb") as f:
                rules = f.read()
            if not suggest:
                rules = re.sub(rb"(?m)^(?:TRY|REP|MAP|PHONE|KEY)\b.*\n?", b"", rules)
                rules += b"\nNOSPLITSUGS\nMAXCPDSUGS 0"
            quick = os.path.join(work, ("" if suggest else "check-")
                                 + os.path.basename(base))
            with open(quick + ".aff", "wb") as f:
                f.write(rules + b"\nMAXNGRAMSUGS 0\n")
            os.symlink(os.path.abspath(base + ".dic"), quick + ".dic")
            return quick
        except OSError:
            return name

    def ask(self, words):
        """{word: None when correct, else its suggestions} for each word."""
        answers = {}
        for first in range(0, len(words), 200):
            batch = words[first:first + 200]
            try:
                self.process.stdin.write("".join("^" + w + "\n" for w in batch)
                                         .encode("utf-8", "surrogateescape"))
                self.process.stdin.flush()
            except OSError:
                raise Trouble(f"hunspell -d {self.name} stopped")
            for word in batch:
                wrong = None
                while True:
                    row = self.process.stdout.readline()
                    if not row:
                        raise Trouble(f"hunspell -d {self.name} stopped")
                    row = row.decode("utf-8", "replace").rstrip("\n")
                    if row == "":
                        break
                    if row[0] in "&#":
                        wrong = wrong or []
                        wrong.extend(s.strip() for s in row.partition(":")[2].split(",")
                                     if s.strip())
                answers[word] = wrong
        return answers

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class Later:
    """A Dictionary started when it is first asked. An optional one that cannot
    start (en_GB not installed) rejects every word."""

    def __init__(self, name, personal, work, suggest, optional):
        self.arguments = (name, personal, work, suggest)
        self.optional, self.dictionary, self.failed = optional, None, False

    def ask(self, words):
        if not words:
            return {}
        if self.dictionary is None and not self.failed:
            try:
                self.dictionary = Dictionary(*self.arguments)
            except Trouble:
                if not self.optional:
                    raise
                self.failed = True
        if self.failed:
            return {word: [] for word in words}
        return self.dictionary.ask(words)

    def close(self):
        if self.dictionary is not None:
            self.dictionary.close()

class Speller:
    """The verdict on each distinct word of the run, asked once, and the
    suggestions for those that are wrong. A word is correct in any of the
    checking dictionaries. A word they reject is still correct when it joins two
    words of the dictionary of three letters or more: a known prefix and a word
    (subshell), or the two words that the suggesting dictionary would first of
    all split it into, of four letters or more each (mountpoint, userdata); but
    never when it is a known misspelling (untill, intergrate, everytime)."""

    def __init__(self, checkers, suggester, full, misspellings):
        self.checkers, self.suggester, self.full = checkers, suggester, full
        self.misspellings = misspellings
        self.known = {}
        self.offered = {}

    def correct(self, words):
        """The words that a checking dictionary takes."""
        left = list(words)
        for checker in self.checkers:
            if not left:
                break
            answers = checker.ask(left)
            left = [w for w in left if answers[w] is not None]
        return set(words) - set(left)

    def check(self, words):
        new = [w for w in dict.fromkeys(words) if w not in self.known]
        if not new:
            return
        good = self.correct(new)
        wrong = [w for w in new if w not in good]
        joinable = [w for w in wrong if w not in self.misspellings]
        splits = {}
        for word in joinable:
            lower = word.lower()
            for prefix in PREFIXES:
                if lower.startswith(prefix) and len(word) - len(prefix) >= 3:
                    splits[word] = (prefix, lower[len(prefix):])
                    break
        parts = self.correct({p for pair in splits.values() for p in pair})
        good.update(w for w, pair in splits.items() if all(p in parts for p in pair))
        wrong = [w for w in wrong if w not in good]
        for word, offered in self.suggester.ask(wrong).items():
            halves = re.split(r"[ -]", (offered or [""])[0])
            if (len(halves) == 2 and "".join(halves) == word
                    and min(map(len, halves)) >= 4 and word not in self.misspellings):
                good.add(word)
            else:
                self.offered[word] = offered or []
        self.known.update((w, w not in good) for w in new)

    def wrong(self, word):
        """Whether a word that check has seen is misspelled."""
        return self.known[word]

    def suggestions(self, word, n_grams=True):
        """hunspell's suggestions for a word: those of its own rules, else (when
        n_grams) those of its n-gram search."""
        if word not in self.offered:
            self.offered[word] = self.suggester.ask([word])[word] or []
        if not self.offered[word] and n_grams:
            self.offered[word] = self.full.ask([word])[word] or []
        return self.offered[word]
