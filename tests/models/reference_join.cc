/*
 * Joins two files in memory: parse splits each line and picks out its key, and referenceJoin
 * merges the two lists with one index each, writing lines without a partner where asked and, for
 * equal keys, their pairings. The merge relies on both files being sorted by referenceCompare;
 * referenceUnsortedLines finds where they are not. Files count from 0 in the code, but from 1 in
 * the entries of the output list.
 */
#include "tests/models/reference_join.h"

#include <optional>

#include "fields/fields.h"
#include "tests/models/split_model.h"

namespace {

struct Line {
  std::vector<std::string> fields;
  bool newline;
  // Unset when the line has no join field; an empty field is still a key.
  std::optional<std::string> key;
};

Line parse(const std::string& text, const JoinOptions& options, int file) {
  Line line;
  line.newline = !text.empty() && text.back() == '\n';
  // The line feed is cut off first, or it would reach the splitter as part of the text.
  line.fields = referenceSplit(line.newline ? text.substr(0, text.size() - 1) : text, options);
  int index = options.joinField[file];
  if (index >= 0 && index < static_cast<int>(line.fields.size())) line.key = line.fields[index];
  return line;
}

char separatorOf(const JoinOptions& options) {
  // Several delimiters may split a line, but the first one joins it again: a;b under ,; comes out
  // as a,b.
  return options.delimiters.empty() ? '\0' : options.delimiters[0];
}

std::string filled(const std::string& text, const JoinOptions& options) {
  return text.empty() ? options.filler : text;
}

// A null line stands for the missing partner, whose fields all become filler: with filler NA and a
// comma, the list 1.1 2.2 gives a,NA for an unpaired file-1 line a.
std::string listLine(const Line* line1, const Line* line2, const JoinOptions& options) {
  std::string out;
  for (std::size_t i = 0; i < options.list.size(); ++i) {
    const auto& [file, index] = options.list[i];
    const Line* line = file == 1 ? line1 : line2;
    std::string text;
    if (line != nullptr && index >= 0 && index < static_cast<int>(line->fields.size())) {
      text = line->fields[index];
    }
    out += filled(text, options);
    if (i + 1 < options.list.size()) out += separatorOf(options);
  }
  return out + "\n";
}

std::string unpairedLine(const Line& line, int file, const JoinOptions& options) {
  if (options.hasList) return file == 0 ? listLine(&line, nullptr, options)
                                        : listLine(nullptr, &line, options);
  // Empty fields stay empty here; the filler goes only into lists and joined lines.
  std::string out;
  for (std::size_t i = 0; i < line.fields.size(); ++i) {
    if (i > 0) out += separatorOf(options);
    out += line.fields[i];
  }
  return out + "\n";
}

std::string joinedLine(const Line& line1, const Line& line2, const JoinOptions& options) {
  if (options.hasList) return listLine(&line1, &line2, options);
  // Both lines must have a key. With join field 0 and filler NA, a,x and a,,y give a,x,NA,y; the
  // key itself is not filled.
  std::string out = *line1.key;
  const Line* lines[2] = {&line1, &line2};
  for (int file = 0; file < 2; ++file) {
    for (int i = 0; i < static_cast<int>(lines[file]->fields.size()); ++i) {
      if (i == options.joinField[file]) continue;
      out += separatorOf(options);
      out += filled(lines[file]->fields[i], options);
    }
  }
  return out + "\n";
}

}  // namespace

std::vector<std::string> referenceSplit(const std::string& line, const JoinOptions& options) {
  // The join gives no quote or escape flag; a line's text ends at its first NUL.
  return modelSplitTexts(line.substr(0, line.find('\0')), options.delimiters,
                         options.runs ? FIELD_RUNS : 0, 0);
}

// A key that has ended reads as bytes of 0, so in the signed order a plus 0x80 comes before a, as
// -128 is below 0. Equal keys return at the first 0 in both, which also ends the loop.
int referenceCompare(const std::string& a, const std::string& b, bool signedBytes) {
  for (std::size_t i = 0;; ++i) {
    int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (signedBytes) {  // bytes 0x80-0xff are -128..-1
      x = x >= 0x80 ? x - 0x100 : x;
      y = y >= 0x80 ? y - 0x100 : y;
    }
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

std::string referenceJoin(const std::vector<std::string>& file1,
                          const std::vector<std::string>& file2, const JoinOptions& options) {
  std::vector<Line> lines1, lines2;
  for (const std::string& text : file1) lines1.push_back(parse(text, options, 0));
  for (const std::string& text : file2) lines2.push_back(parse(text, options, 1));
  auto same = [&](const Line& line, const std::string& key) {
    return line.key && referenceCompare(*line.key, key, options.signedCompare) == 0;
  };
  std::string out;
  std::size_t i = 0, j = 0;
  while (i < lines1.size() || j < lines2.size()) {
    // A file-2 line without a key goes first; so does any when file 1 is done.
    if (j < lines2.size() && (!lines2[j].key || i == lines1.size())) {
      if (options.unpaired[1]) out += unpairedLine(lines2[j], 1, options);
      ++j;
      continue;
    }
    // Here i is in range, since the branch above takes what remains once file 1 is done. Past this
    // test both keys exist.
    if (!lines1[i].key || j == lines2.size()) {
      if (options.unpaired[0]) out += unpairedLine(lines1[i], 0, options);
      ++i;
      continue;
    }
    int order = referenceCompare(*lines1[i].key, *lines2[j].key, options.signedCompare);
    if (order < 0) {
      if (options.unpaired[0]) out += unpairedLine(lines1[i], 0, options);
      ++i;
    } else if (order > 0) {
      if (options.unpaired[1]) out += unpairedLine(lines2[j], 1, options);
      ++j;
    } else {
      const std::string key = *lines2[j].key;
      // A file-2 line without a key ends the group too: with a, none, a in file 2, the second a
      // finds the file-1 lines of its key used up and is unpaired.
      std::size_t groupEnd = j;
      while (groupEnd < lines2.size() && same(lines2[groupEnd], key)) ++groupEnd;
      // Every file-1 line of the key joins the whole group; file-1 lines without a key
      // between them are written as they come.
      while (i < lines1.size() && (!lines1[i].key || same(lines1[i], key))) {
        if (lines1[i].key) {
          for (std::size_t g = j; g < groupEnd; ++g) out += joinedLine(lines1[i], lines2[g], options);
        } else if (options.unpaired[0]) {
          out += unpairedLine(lines1[i], 0, options);
        }
        ++i;
      }
      // Only now, as each file-1 line of the key needed the group from its start.
      j = groupEnd;
    }
  }
  return out;
}

std::pair<std::uint64_t, std::uint64_t> referenceUnsortedLines(
    const std::vector<std::string>& file1, const std::vector<std::string>& file2,
    const JoinOptions& options) {
  // Line numbers count from 1, and 0 means in order. Lines without a key are counted but not
  // compared: keys b, none, a give 3.
  std::uint64_t first[2] = {0, 0};
  const std::vector<std::string>* files[2] = {&file1, &file2};
  for (int file = 0; file < 2; ++file) {
    std::optional<std::string> previous;
    for (std::size_t i = 0; i < files[file]->size() && first[file] == 0; ++i) {
      Line line = parse((*files[file])[i], options, file);
      if (!line.key) continue;
      if (previous && referenceCompare(*previous, *line.key, options.signedCompare) > 0) {
        first[file] = i + 1;
      }
      previous = line.key;
    }
  }
  return {first[0], first[1]};
}

std::vector<std::string> argumentsFor(const JoinOptions& options) {
  std::vector<std::string> args;
  if (options.unpaired[0] && options.unpaired[1]) {
    args.push_back("-a");
  } else if (options.unpaired[0]) {
    args.push_back("-a1");
  } else if (options.unpaired[1]) {
    args.push_back("-a2");
  }
  args.insert(args.end(), {"-e", options.filler});
  // The arguments count fields from 1, so a join field of -1 becomes 0.
  args.insert(args.end(), {"-j1", std::to_string(options.joinField[0] + 1)});
  args.insert(args.end(), {"-j2", std::to_string(options.joinField[1] + 1)});
  if (!options.runs) args.push_back("-t" + options.delimiters);
  if (options.signedCompare) args.push_back("-s");
  if (options.hasList) {
    args.push_back("-o");
    for (const auto& [file, index] : options.list) {
      args.push_back(std::to_string(file) + "." + std::to_string(index + 1));
    }
  }
  return args;
}
