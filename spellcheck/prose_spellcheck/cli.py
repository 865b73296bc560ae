"""The command line: the options, the order of a run (the files read and
filtered, the dictionaries started, each file reported in turn) and the exit
status."""

import argparse
import os
import shutil
import sys
import tempfile

from . import PROGRAM, Trouble, filters
from .hunspell import Dictionary, Later, Speller
from .misspellings import Misspellings
from .names import Names, ProjectWords, bundled_words
from .report import Reporter, list_names
from .sources import finish_source, load_source

DEFAULT_DICTIONARIES = ("en_US", "en_GB")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Spell-check the comments and strings of C "
        "sources and shell scripts, with their positions in the source.")
    kind = parser.add_mutually_exclusive_group()
    kind.add_argument("-c", dest="forced", action="store_const", const="cprose",
                      help="the files are C")
    kind.add_argument("-s", dest="forced", action="store_const", const="shprose",
                      help="the files are shell scripts")
    parser.add_argument("-d", dest="dictionary",
                        help="hunspell dictionaries, comma-separated "
                        "(default en_US and en_GB)")
    parser.add_argument("-p", dest="personal", metavar="FILE",
                        help="your own word list, handed to hunspell")
    parser.add_argument("--no-suggestions", dest="suggest", action="store_false",
                        help="print the misspellings without suggestions")
    parser.add_argument("--columns", choices=("bytes", "chars"), default="bytes",
                        help="count columns in bytes (the default) or characters")
    parser.add_argument("--list-names", action="store_true",
                        help="print the names of the code of some of the files that "
                        "the others use as words, to start a .prose-words list")
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="a C source or shell script; - is standard input")
    return parser.parse_args(argv)


def start_speller(args, work, misspellings):
    """The dictionaries: the first starts now, so that a wrong -d shows at once; the
    others when a word is left for them."""
    if args.dictionary:
        chosen = [d for d in args.dictionary.split(",") if d]
        if not chosen:
            raise Trouble("-d names no dictionary")
        optional = False
    else:
        chosen, optional = DEFAULT_DICTIONARIES, True
    dictionaries = [Dictionary(chosen[0], args.personal, work, False)]
    dictionaries += [Later(name, args.personal, work, False, optional)
                     for name in chosen[1:]]
    suggester = Later(chosen[0], args.personal, work, True, False)
    full = Later(chosen[0], args.personal, work, "full", False)
    speller = Speller(dictionaries, suggester, full, misspellings)
    return speller, [*dictionaries, suggester, full]


def main(argv=None, program_folder=None):
    args = parse_arguments(argv)
    if program_folder:
        filters.program_folder = program_folder
    skipped = False
    count = 0
    work = tempfile.mkdtemp(prefix="prose-spellcheck.")
    dictionaries = []
    try:
        if args.personal and not os.access(args.personal, os.R_OK):
            raise Trouble(f"{args.personal}: cannot read the word list")
        listed = Names(bundled_words())
        project_words = ProjectWords()
        loaded = []
        for path in args.files:
            item = load_source(path, args.forced)
            if item is None:
                skipped = True
            else:
                loaded.append(item)
        sources = [finish_source(item, output)
                   for item, output in zip(loaded, filters.filter_all(loaded))]
        misspellings = Misspellings.load()
        speller, dictionaries = start_speller(args, work, misspellings)
        if args.list_names:
            names = list_names(sources, listed, project_words, misspellings, speller)
            sys.stdout.write("".join(name + "\n" for name in names))
        else:
            reporter = Reporter(listed, project_words, misspellings, speller,
                                args.suggest, args.columns == "chars")
            for source in sources:
                lines, found = reporter.lines(source)
                count += found
                if lines:
                    sys.stdout.write("\n".join(lines) + "\n")
                    sys.stdout.flush()
    except Trouble as e:
        sys.stdout.flush()
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 2
    except BrokenPipeError:
        # The reader has gone; nothing more is to be written at the exit either.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 2
    finally:
        for dictionary in dictionaries:
            dictionary.close()
        shutil.rmtree(work, ignore_errors=True)
    if skipped:
        return 2
    return 1 if count else 0
