"""prose-spellcheck: spell-checks the comments and strings of C sources and shell
scripts. Each module owns one concern: sources (the files and their language),
prepass (what the filters do not know, and the notes on prose left unchecked),
filters (running cprose and shprose), names (the code's names and the word lists),
prose (what is a word of prose), misspellings (the list of known misspellings),
hunspell (the dictionaries), report (the verdict on each word and the lines
printed) and cli (the command line)."""

PROGRAM = "prose-spellcheck"


class Trouble(Exception):
    """A failure that ends the run with status 2."""
