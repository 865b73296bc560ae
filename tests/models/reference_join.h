// A plain in-memory model of the join, for differential tests: whole files in vectors,
// groups found by looking ahead, pairs made with nested loops.
#ifndef TESTS_MODELS_REFERENCE_JOIN_H_
#define TESTS_MODELS_REFERENCE_JOIN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JoinOptions {
  bool unpaired[2] = {false, false};
  std::string filler;
  int joinField[2] = {0, 0};  // 0-based; below 0 names no field
  std::string delimiters = " \t";
  bool runs = true;           // false after -t
  bool signedCompare = false;
  bool hasList = false;
  std::vector<std::pair<int, int>> list;  // (file 1 or 2, 0-based field index)
};

// Splits one line, without its line feed, as the join splits it (with the split model).
std::vector<std::string> referenceSplit(const std::string& line, const JoinOptions& options);

// Compares two keys as the join does (sign only).
int referenceCompare(const std::string& a, const std::string& b, bool signedBytes);

// The join's output for two files given as lines, each with its line feed when it
// has one.
std::string referenceJoin(const std::vector<std::string>& file1,
                          const std::vector<std::string>& file2, const JoinOptions& options);

// For each file, the number (from 1, every line counted) of its first line whose key
// sorts before the key of the keyed line before it; 0 for a file in order.
std::pair<std::uint64_t, std::uint64_t> referenceUnsortedLines(
    const std::vector<std::string>& file1, const std::vector<std::string>& file2,
    const JoinOptions& options);

// The command-line arguments that select `options`, file names excluded.
std::vector<std::string> argumentsFor(const JoinOptions& options);

#endif  // TESTS_MODELS_REFERENCE_JOIN_H_
