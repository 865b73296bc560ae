// Random small join inputs: sorted files over a tiny key alphabet, with lines that
// lack their key, empty fields and bytes of 0x80 and more, and random options.
#ifndef TESTS_MODELS_RANDOM_JOIN_H_
#define TESTS_MODELS_RANDOM_JOIN_H_

#include <random>
#include <string>
#include <vector>

#include "tests/models/reference_join.h"

struct RandomJoin {
  JoinOptions options;
  std::vector<std::string> file1, file2;  // lines with their line feeds

  std::string file1Text() const;
  std::string file2Text() const;
  std::string describe() const;
};

RandomJoin makeRandomJoin(std::mt19937& random);

// The text of a file of these lines, each with its line feed where it has one.
std::string joinLines(const std::vector<std::string>& lines);

#endif  // TESTS_MODELS_RANDOM_JOIN_H_
