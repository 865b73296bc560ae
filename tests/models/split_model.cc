/*
 * Splits a line by walking it once, character by character, with an open quote and a closed one as
 * the only state kept within a field. modelSplit does this work and hands escapes to modelEscape.
 * The other functions reshape its result: modelSplitTexts keeps the texts, modelSpans the offsets
 * under plain rules, and modelSpaced rebuilds a text from those spans.
 */
#include "tests/models/split_model.h"

#include "fields/fields.h"
#include "tests/models/escape_model.h"

namespace {

using namespace split_flags;

// The escape whose first character is line[i]; moves i past it.
std::string escapeAt(const std::string& line, std::size_t& i, bool strip) {
  int consumed;
  std::string bytes = modelEscape(line.substr(i), strip, &consumed);
  i += static_cast<std::size_t>(consumed);
  return bytes;
}

}  // namespace

std::vector<ModelField> modelSplit(std::string line, const std::string& delimiters,
                                   unsigned char flags, std::uint32_t limit) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // Shell quoting with no quote kind named turns on all three; if one is named, just the named
  // ones count.
  if ((flags & SHELL) && !(flags & (SQ | BQ | DQ))) flags |= SQ | BQ | DQ;
  std::string quoteChars;
  if (flags & SQ) quoteChars += '\'';
  if (flags & BQ) quoteChars += '`';
  if (flags & DQ) quoteChars += '"';
  const bool shell = flags & SHELL, strip = flags & STRIP, escapes = flags & BS;
  auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string::npos; };
  const std::size_t n = line.size();

  std::vector<ModelField> fields;
  std::size_t i = 0;
  for (;;) {
    if (flags & RUNS) {
      while (i < n && isDelimiter(line[i])) ++i;
      // With runs, a blank line has no fields and trailing delimiters add none. Without runs, an
      // empty line still gives one empty field.
      if (i == n) break;
    }
    ModelField field{i, 0, ""};
    std::string& text = field.text;
    char quote = 0;       // the open quote's character, or 0
    bool closed = false;  // a quote that opened the field has closed
    while (i < n) {
      const char c = line[i];
      if (quote != 0) {
        if (c == quote) {
          if (!strip) text += c;
          ++i;
          quote = 0;
          closed = !shell;
        } else if (c == '\\' && i + 1 == n) {
          if (!escapes) text += c;
          ++i;
        } else if (c == '\\' && escapes) {
          ++i;
          text += escapeAt(line, i, strip);
        } else if (c == '\\') {
          // The pair is copied whole, so a quote character after a backslash does not close the
          // quote.
          text += line.substr(i, 2);
          i += 2;
        } else {
          text += c;
          ++i;
        }
        continue;
      }
      if (isDelimiter(c)) break;
      // Outside shell mode, what follows the closing quote is dropped up to the next delimiter:
      // stripping double quotes, "ab"cd e gives ab and e.
      if (closed) {
        ++i;
      } else if (quoteChars.find(c) != std::string::npos && (shell || i == field.start)) {
        if (!strip) text += c;
        quote = c;
        ++i;
      } else if (c == '\\' && escapes) {
        if (++i < n) text += escapeAt(line, i, strip);
      } else {
        text += c;
        ++i;
      }
    }
    field.end = i;
    // The field after the first `limit` ones takes the rest of the line unprocessed: a b c d with
    // limit 2 gives a, b and "c d".
    const bool last = i == n || (limit != 0 && fields.size() + 1 > limit);
    if (i < n && last) {
      text += line.substr(i);
      field.end = n;
    }
    text = text.substr(0, text.find('\0'));  // a C string ends at its first NUL
    fields.push_back(field);
    if (last) break;
    // Steps over one delimiter only, so without runs a,,b has an empty middle field and a, an
    // empty last one.
    ++i;
  }
  return fields;
}

std::vector<std::string> modelSplitTexts(const std::string& line, const std::string& delimiters,
                                         unsigned char flags, std::uint32_t limit) {
  std::vector<std::string> texts;
  for (const ModelField& field : modelSplit(line, delimiters, flags, limit)) {
    texts.push_back(field.text);
  }
  return texts;
}

std::vector<ModelSpan> modelSpans(const std::string& line, const std::string& delimiters,
                                  unsigned char flags, std::uint32_t limit) {
  const std::size_t nul = line.find('\0');
  std::vector<ModelSpan> spans;
  // Without quote or escape flags no byte is dropped or changed, so end minus start is the field's
  // size.
  for (const ModelField& field : modelSplit(line.substr(0, nul), delimiters,
                                            flags & FIELD_RUNS, limit)) {
    spans.push_back({field.start, field.end - field.start});
  }
  return spans;
}

std::string modelSpaced(const std::string& text, const std::string& delimiters,
                        bool lead) {
  const char separator = delimiters.empty() ? '\0' : delimiters[0];
  std::string out;
  for (const ModelSpan& field : modelSpans(text, delimiters, FIELD_RUNS, 0)) {
    // Only the first field can start at offset 0.
    if (lead || field.offset != 0) out += separator;
    out += text.substr(field.offset, field.size);
  }
  return out;
}

void PrintTo(const ModelSpan& span, std::ostream* out) {
  *out << "{" << span.offset << ", " << span.size << "}";
}
