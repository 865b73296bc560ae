#!/usr/bin/env python3
"""The pre-pass that keeps the filters in step, over random texts of the marks
that steer the filters: whatever the files, each gets from one filter run over
them all what it gets from a run of its own.

Usage: prepass_test.py SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
"""

import random
import sys

from harness import Fixture, main


class RandomPrePass(Fixture):
    """Random texts of the marks that steer the filters and the pre-pass: the
    pre-pass ends, keeps the length and every line break of the filter's copy, and
    one filter run over them all gives each file what it gives the file alone:
    the same in either order of the files, and the same as a run of its own."""

    PIECES = ["'", '"', "/", "*", "\n", "#", "$", "\\", "<<EOF", "<<-'E'", "\tE",
              "EOF", 'R"x(', ')x"', "1'0", "{", "}", " ", "a", "it's", "\x1a", "\r"]

    def test_random_texts(self):
        from prose_spellcheck import filters, sources
        rng = random.Random(22)
        loaded = []
        for number in range(300):
            text = "".join(rng.choice(self.PIECES) for _ in range(rng.randrange(40)))
            data = text.encode()
            item = sources.Loaded("r", data, ("cprose", "shprose")[number % 2])
            self.assertEqual(len(item.copy), len(item.text))
            self.assertEqual([i for i, b in enumerate(item.copy) if b == 10],
                             [i for i, b in enumerate(item.text) if b == 10])
            loaded.append(item)
        outputs = filters.filter_all(loaded)
        backwards = filters.filter_all(loaded[::-1])[::-1]
        for number, (item, output) in enumerate(zip(loaded, outputs)):
            with self.subTest(item.language, text=item.data):
                self.assertEqual(output, backwards[number])
                alone = filters.run_filter(filters.find_filter(item.language),
                                           item.copy)
                self.assertEqual(output[:len(alone)], alone)
                self.assertLessEqual(len(output) - len(alone), 1)
                source = sources.finish_source(item, output)
                self.assertEqual(len(source.prose), len(item.text))


if __name__ == "__main__":
    sys.exit(main(__doc__))
