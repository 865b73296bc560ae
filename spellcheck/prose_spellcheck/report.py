"""The verdict on the words of each file and the lines printed for it: each
misspelling with its suggestions, and the notes on prose left unchecked, in the
order of the file. A file's verdict depends only on the file itself, the
dictionaries, the word lists and the list of known misspellings, never on the
other files of the run."""

from .names import ENDING, CodeNames, accepted
from .prose import prose_words

OK, KNOWN, ASK = "ok", "known", "ask"


class Reporter:
    """Checks file after file with one Speller, whose verdicts on words are the same
    for every file."""

    def __init__(self, listed, project_words, misspellings, speller, suggest,
                 chars=False):
        self.listed, self.project_words = listed, project_words
        self.misspellings, self.speller = misspellings, speller
        self.suggest, self.chars = suggest, chars

    def verdicts(self, source):
        """A function that tells, for a word of the file, whether it is accepted
        without asking (OK), a known misspelling (KNOWN) or for hunspell (ASK)."""
        code = CodeNames(source.names)
        project = self.project_words(source.folder)
        known = {}

        def verdict(word):
            answer = known.get(word)
            if answer is not None:
                return answer
            # A known misspelling is one whatever hunspell says, unless the file's
            # own code names it so or a word list has it.
            if word in self.misspellings and not (
                    accepted(word, code.whole) or accepted(word, self.listed)
                    or accepted(word, project)):
                answer = KNOWN
            elif (accepted(word, code) or accepted(word, self.listed)
                  or accepted(word, project) or accepted(word, source.own)):
                answer = OK
            else:
                answer = ASK
            known[word] = answer
            return answer

        return verdict

    def misspelled(self, source):
        """Yields (byte offset, word, suggestions) for each misspelling of a file."""
        verdict = self.verdicts(source)
        words = list(prose_words(source.prose))
        self.speller.check([w for _, _, ways in words for way in ways for w in way
                            if verdict(w) == ASK])

        def correct(word):
            answer = verdict(word)
            return answer == OK or answer == ASK and not self.speller.wrong(word)

        for offset, word, ways in words:
            if any(all(correct(w) for w in way) for way in ways):
                continue
            offered = []
            if self.suggest:
                first = ways[0][0]
                # The list's correction, then hunspell's; its slow n-gram search
                # only for a word that gets no other suggestion.
                offered = self.misspellings.corrections(first) or []
                offered = list(dict.fromkeys(
                    offered + self.speller.suggestions(first, n_grams=not offered)))
            yield offset, word, offered

    def lines(self, source):
        """The lines printed for a file, and the number of its misspellings."""
        name = source.name
        placed = []
        for start, end, reason in source.lost:
            line, column = source.place(start, self.chars)
            last = source.place(max(start, end - 1))[0]
            lines = f"line {line}" if last == line else f"lines {line}-{last}"
            placed.append((start, 0, f"{name}:{line}:{column}: note: {lines} not "
                           f"checked: {reason}"))
        count = 0
        for offset, word, offered in self.misspelled(source):
            line, column = source.place(offset, self.chars)
            if self.suggest:
                text = f"{word} ({', '.join(offered) or 'no suggestions'})"
            else:
                text = word
            placed.append((offset, 1, f"{name}:{line}:{column}: {text}"))
            count += 1
        placed.sort(key=lambda entry: entry[:2])
        return [text for _, _, text in placed], count


def list_names(sources, listed, project_words, misspellings, speller):
    """The names of the code of some of the files that the prose of another one
    uses as words, which a project's word list needs so that each file passes
    alone as it would with the others: sorted, each once, and none that the
    dictionaries, the word lists or the list of known misspellings decide."""
    union = CodeNames()
    for source in sources:
        union.update(source.names)
    found = {}
    for source in sources:
        code = CodeNames(source.names)
        project = project_words(source.folder)
        for _, _, ways in prose_words(source.prose):
            for word in (w for way in ways for w in way):
                if (word in found or not accepted(word, union) or accepted(word, code)
                        or accepted(word, listed) or accepted(word, project)
                        or accepted(word, source.own) or word in misspellings):
                    continue
                found[word] = name_form(word, union)
    speller.check(list(found))
    return sorted({form for word, form in found.items() if speller.wrong(word)})


def name_form(word, names):
    """The form of a word to put in a word list: as the code writes it when it is a
    name whole, else in small letters (which the list also takes capitalised and in
    capitals)."""
    ending = ENDING.match(word)
    if word not in names and ending:
        word = ending.group(1)
    return word if word in names.whole.exact else word.lower()
