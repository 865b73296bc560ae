// A plain model of makeFields on std::string, for differential tests and the fuzz
// targets: every split flag (runs, the three quotes, shell quotes, strip and keep mode,
// backslash escapes) and the field limit.
#ifndef TESTS_MODELS_SPLIT_MODEL_H_
#define TESTS_MODELS_SPLIT_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fields/fields.h"

struct ModelField {
  std::size_t start;  // offset of the field's first character in the line
  std::size_t end;    // offset where its scan stopped: its delimiter or the line's end
  std::string text;   // its text as a NUL-terminated reader sees it
};

// Splits `line` (one line, with or without its line feed, holding no NUL byte) at the
// bytes of `delimiters` under the split flags `flags` and `limit` (0 for none) as
// makeFields does.
std::vector<ModelField> modelSplit(std::string line, const std::string& delimiters,
                                   unsigned char flags, std::uint32_t limit);

// A field as a span of its line: where it starts and how many bytes it has.
struct ModelSpan {
  std::size_t offset;
  std::size_t size;
  bool operator==(const ModelSpan&) const = default;
};
// Shows a span in test messages as {offset, size}.
void PrintTo(const ModelSpan& span, std::ostream* out);

// Splits `line` as makeFields would with the plain rules (the flags other than
// FIELD_RUNS are not looked at), giving each field as a span of the line. As in a
// record, the line's text ends at its line feed or at a NUL byte before it.
std::vector<ModelSpan> modelSpans(const std::string& line, const std::string& delimiters,
                                  unsigned char flags, std::uint32_t limit);

// The fields of `text` split with runs at the bytes of `delimiters`, each after one
// separator, the set's first byte (NUL for an empty set); without `lead`, none before a
// field that starts at `text`'s first byte. What LineFields::writeSpaced() writes.
std::string modelSpaced(const std::string& text, const std::string& delimiters, bool lead);

// The texts of the fields of modelSplit.
std::vector<std::string> modelSplitTexts(const std::string& line, const std::string& delimiters,
                                         unsigned char flags, std::uint32_t limit);

// Short names of the split flags for tables of cases, in capitals like the flags.
// NOLINTBEGIN(readability-identifier-naming)
namespace split_flags {
constexpr unsigned char RUNS = FIELD_RUNS;
constexpr unsigned char SQ = FIELD_SINGLE_QUOTES;
constexpr unsigned char BQ = FIELD_BACK_QUOTES;
constexpr unsigned char DQ = FIELD_DOUBLE_QUOTES;
constexpr unsigned char SHELL = FIELD_SHELL_QUOTES;
constexpr unsigned char STRIP = FIELD_STRIP_QUOTES;
constexpr unsigned char BS = FIELD_BACKSLASH;
}  // namespace split_flags
// NOLINTEND(readability-identifier-naming)

#endif  // TESTS_MODELS_SPLIT_MODEL_H_
