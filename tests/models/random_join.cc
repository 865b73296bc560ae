/*
 * Draws the options first and then two files that suit them, all from the caller's one generator,
 * so adding or moving a draw changes what a seed gives from there on. makeFile builds lists of
 * fields, sorts those that have a key, and only then turns them into text with random separators.
 */
#include "tests/models/random_join.h"

#include <algorithm>

namespace {

std::string pick(std::mt19937& random, const std::vector<std::string>& choices) {
  return choices[random() % choices.size()];
}

std::vector<std::string> makeFile(std::mt19937& random, const JoinOptions& options,
                                  int file) {
  // With runs an empty text would vanish between the blanks and shift the fields after it, so only
  // the other pools hold one. With so few keys, equal ones are likely.
  const std::vector<std::string> keys = options.runs
      ? std::vector<std::string>{"a", "b", "c", "\x80", "\xffx", "ab"}
      : std::vector<std::string>{"", "a", "b", "\x80", "ab"};
  const std::vector<std::string> others = options.runs
      ? std::vector<std::string>{"x", "yy", "\x90"}
      : std::vector<std::string>{"", "x", "yy"};
  int count = random() % 9;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> fieldLists;
  for (int i = 0; i < count; ++i) {
    // Without runs even an empty line is one (empty) field.
    int fields = options.runs ? random() % 5 : 1 + random() % 4;
    std::vector<std::string> list;
    for (int f = 0; f < fields; ++f) {
      // A join field of 2 is not reached in a list of two fields, which leaves that line without a
      // key.
      list.push_back(f == options.joinField[file] ? pick(random, keys) : pick(random, others));
    }
    fieldLists.push_back(list);
  }
  // Lines with the join field are sorted among themselves; the others stay where
  // they fell.
  auto hasKey = [&](const std::vector<std::string>& list) {
    return options.joinField[file] >= 0 &&
           options.joinField[file] < static_cast<int>(list.size());
  };
  std::vector<std::vector<std::string>> keyed;
  for (const auto& list : fieldLists) {
    if (hasKey(list)) keyed.push_back(list);
  }
  // The order must be the one the options ask for: signed comparison puts \x80 before a, unsigned
  // after b.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
    int index = options.joinField[file];
    return referenceCompare(x[index], y[index], options.signedCompare) < 0;
  });
  std::size_t next = 0;
  for (auto& list : fieldLists) {
    // Sorted lists refill only the places that held one with a key: keys b, none, a become a,
    // none, b.
    if (hasKey(list)) list = keyed[next++];
    std::string line;
    if (options.runs) {
      if (random() % 4 == 0) line += pick(random, {" ", "\t", "  "});
      for (std::size_t f = 0; f < list.size(); ++f) {
        if (f > 0) line += pick(random, {" ", "\t", " \t "});
        line += list[f];
      }
      if (random() % 4 == 0) line += " ";
    } else {
      for (std::size_t f = 0; f < list.size(); ++f) {
        if (f > 0) line += options.delimiters[random() % options.delimiters.size()];
        line += list[f];
      }
    }
    lines.push_back(line + "\n");
  }
  // A last line without its line feed (an empty one would be no line at all).
  if (!lines.empty() && lines.back().size() > 1 && random() % 5 == 0) lines.back().pop_back();
  return lines;
}

}  // namespace

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

RandomJoin makeRandomJoin(std::mt19937& random) {
  RandomJoin job;
  JoinOptions& options = job.options;
  options.unpaired[0] = random() % 2;
  options.unpaired[1] = random() % 2;
  options.filler = pick(random, {"", "NA"});
  for (int& field : options.joinField) field = std::vector<int>{0, 0, 0, 1, 2, -1}[random() % 6];
  if (random() % 2 == 0) {
    options.runs = false;
    options.delimiters = pick(random, {",", ",;"});
  }
  options.signedCompare = random() % 3 == 0;
  if (random() % 3 == 0) {
    options.hasList = true;
    int entries = random() % 4;
    for (int i = 0; i < entries; ++i) {
      // Files are 1 and 2 here, though joinField counts them from 0; the index runs from -1, which
      // names no field, to 3, past the end of shorter lines.
      options.list.emplace_back(1 + random() % 2, static_cast<int>(random() % 5) - 1);
    }
  }
  // makeFile reads the separators, join field and byte order, so these options must be set by now.
  job.file1 = makeFile(random, options, 0);
  job.file2 = makeFile(random, options, 1);
  return job;
}

std::string RandomJoin::file1Text() const { return joinLines(file1); }
std::string RandomJoin::file2Text() const { return joinLines(file2); }

std::string RandomJoin::describe() const {
  std::string text = "args:";
  // Brackets keep an empty argument visible, such as an empty filler.
  for (const std::string& arg : argumentsFor(options)) text += " [" + arg + "]";
  return text + "\nfile1:\n" + file1Text() + "\nfile2:\n" + file2Text();
}
