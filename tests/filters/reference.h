// Plain reference models of the two filters: one character at a time through a
// readChar that ends at the end of the text or at byte 26, each machine a literal
// transcription of its transition table. Slow and obvious on purpose, so that the
// block-wise machines can be checked against them.
#ifndef TESTS_FILTERS_REFERENCE_H_
#define TESTS_FILTERS_REFERENCE_H_

#include <string>
#include <string_view>

// What cprose writes for `input`.
std::string referenceCprose(std::string_view input);

// What shprose writes for `input`.
std::string referenceShprose(std::string_view input);

#endif  // TESTS_FILTERS_REFERENCE_H_
