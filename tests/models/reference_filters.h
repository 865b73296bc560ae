// Plain reference models of the two filters: one character at a time through a
// readChar that ends at the end of the text or at byte 26, each machine a switch over
// its states in which every branch is one rule, tried from the top: the character that
// takes the machine to another state, and what it writes for that character (the
// character itself, a blank, or a line break kept). Slow and obvious on purpose, so
// that the block-wise machines can be checked against them.
#ifndef TESTS_MODELS_REFERENCE_FILTERS_H_
#define TESTS_MODELS_REFERENCE_FILTERS_H_

#include <string>
#include <string_view>

// What cprose writes for `input`.
std::string referenceCprose(std::string_view input);

// What shprose writes for `input`.
std::string referenceShprose(std::string_view input);

#endif  // TESTS_MODELS_REFERENCE_FILTERS_H_
