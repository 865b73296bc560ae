// Words, response files and wildcards of a raw command line. The file system is asked
// only through CommandFiles.
#include "platform/command_tail.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace platform {

namespace {

constexpr std::size_t kNone = std::string::npos;
// The longest last part of a word that is matched as a pattern.
constexpr std::size_t kLongestPattern = 32768;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
         c == '\0';
}

// One word with its quotes removed; `quoted` holds a 1 for each byte of `text` that
// stood inside quotes, as such a byte is never a wildcard or an at sign.
struct Word {
  std::string text;
  std::string quoted;

  bool plain(std::size_t i, char c) const { return text[i] == c && quoted[i] == 0; }
  void append(std::string_view part, bool inQuotes) {
    text.append(part);
    quoted.append(part.size(), inQuotes ? '\1' : '\0');
  }

  // For each index from `indexed` on, the first plain ] at or after it, so that
  // finding the end of a set costs no scan; filled by indexSets() before setEnd() is
  // asked about a [ at or after `from`.
  std::vector<std::size_t> nextClose;
  std::size_t indexed = 0;
  void indexSets(std::size_t from) {
    indexed = from;
    nextClose.assign(text.size() - from + 1, kNone);
    for (std::size_t i = text.size(); i-- > from;) {
      nextClose[i - from] = plain(i, ']') ? i : nextClose[i + 1 - from];
    }
  }
};

// Reads the word that starts at or after `*at`; false when only white space is left.
bool nextWord(std::string_view text, std::size_t* at, Word* word) {
  std::size_t i = *at;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i == text.size()) {
    *at = i;
    return false;
  }
  word->text.clear();
  word->quoted.clear();
  while (i < text.size() && !isSpace(text[i])) {
    char c = text[i];
    std::size_t end;
    if (c == '\'' || c == '"') {
      // A group runs to the same quote again, or to the end of the text when none
      // follows.
      std::size_t close = text.find(c, i + 1);
      end = close == kNone ? text.size() : close;
      word->append(text.substr(i + 1, end - (i + 1)), true);
      i = close == kNone ? end : close + 1;
    } else {
      end = i;
      while (end < text.size() && !isSpace(text[end]) && text[end] != '\'' &&
             text[end] != '"') {
        ++end;
      }
      word->append(text.substr(i, end - i), false);
      i = end;
    }
  }
  *at = i;
  return true;
}

// Where the name part of a word begins: after its last slash or backslash, or after
// the colon of a drive ("c:*.txt").
std::size_t namePartStart(const std::string& text) {
  std::size_t slash = text.find_last_of("/\\");
  if (slash != kNone) return slash + 1;
  return text.size() >= 2 && text[1] == ':' ? 2 : 0;
}

// The index of the ] that closes the set opened by the plain [ at `open`, or kNone
// when nothing closes it and the [ is an ordinary byte. A ] first in the set (after
// an optional ! or ^) is a member.
std::size_t setEnd(const Word& pattern, std::size_t open) {
  std::size_t j = open + 1;
  std::size_t size = pattern.text.size();
  if (j < size && (pattern.plain(j, '!') || pattern.plain(j, '^'))) ++j;
  if (j < size && pattern.text[j] == ']') ++j;
  return pattern.nextClose[j - pattern.indexed];
}

bool hasWildcard(const Word& word, std::size_t from) {
  for (std::size_t i = from; i < word.text.size(); ++i) {
    if (word.plain(i, '*') || word.plain(i, '?')) return true;
    if (word.plain(i, '[') && setEnd(word, i) != kNone) return true;
  }
  return false;
}

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

class Matcher {
 public:
  Matcher(const Word& pattern, std::size_t from, bool ignoreCase)
      : pattern_(pattern), from_(from), ignoreCase_(ignoreCase) {
    for (std::size_t p = from; p < pattern.text.size(); ++p) {
      if (pattern.plain(p, '*')) continue;
      ++shortest_;
      if (pattern.plain(p, '[') && setEnd(pattern, p) != kNone) p = setEnd(pattern, p);
    }
  }

  // Whether `name` matches the pattern from `from_` on. A star that fails is retried
  // one byte further, so the work is bounded by the product of the two lengths; a name
  // too short for the bytes the pattern needs is refused first, so that a long
  // pattern costs little against short names.
  bool matches(std::string_view name) const {
    if (name.size() < shortest_) return false;
    std::size_t p = from_;
    std::size_t n = 0;
    std::size_t starP = kNone;
    std::size_t starN = 0;
    const std::size_t size = pattern_.text.size();
    while (n < name.size()) {
      if (p < size && pattern_.plain(p, '*')) {
        starP = ++p;
        starN = n;
        continue;
      }
      std::size_t next =
          p < size ? matchOne(p, static_cast<unsigned char>(name[n])) : kNone;
      if (next != kNone) {
        p = next;
        ++n;
      } else if (starP != kNone) {
        p = starP;
        n = ++starN;
      } else {
        return false;
      }
    }
    while (p < size && pattern_.plain(p, '*')) ++p;
    return p == size;
  }

 private:
  // Matches the pattern element at `p` against `c`; returns the index after the
  // element, or kNone.
  std::size_t matchOne(std::size_t p, unsigned char c) const {
    if (pattern_.plain(p, '?')) return p + 1;
    if (pattern_.plain(p, '[')) {
      std::size_t close = setEnd(pattern_, p);
      if (close != kNone) return inSet(p, close, c) ? close + 1 : kNone;
    }
    return same(static_cast<unsigned char>(pattern_.text[p]), c) ? p + 1 : kNone;
  }

  bool same(unsigned char a, unsigned char b) const {
    return a == b || (ignoreCase_ && lower(a) == lower(b));
  }

  bool inRange(unsigned char low, unsigned char high, unsigned char c) const {
    if (low <= c && c <= high) return true;
    if (!ignoreCase_) return false;
    unsigned char l = lower(c), u = upper(c);
    return (low <= l && l <= high) || (low <= u && u <= high);
  }

  bool inSet(std::size_t open, std::size_t close, unsigned char c) const {
    const std::string& text = pattern_.text;
    std::size_t j = open + 1;
    bool negated = pattern_.plain(j, '!') || pattern_.plain(j, '^');
    if (negated) ++j;
    bool found = false;
    while (j < close) {
      auto low = static_cast<unsigned char>(text[j]);
      if (j + 2 < close && pattern_.plain(j + 1, '-')) {
        found = found || inRange(low, static_cast<unsigned char>(text[j + 2]), c);
        j += 3;
      } else {
        found = found || same(low, c);
        ++j;
      }
    }
    return found != negated;
  }

  const Word& pattern_;
  std::size_t from_;
  bool ignoreCase_;
  std::size_t shortest_ = 0;  // the bytes a matching name has at least
};

class Expansion {
 public:
  Expansion(CommandFiles& files, std::vector<std::string>* words, std::string* failedWord)
      : files_(files), words_(words), failedWord_(failedWord) {}

  int splitText(std::string_view text, bool inResponseFile) {
    Word word;
    std::size_t at = 0;
    while (nextWord(text, &at, &word)) {
      int error = expandWord(word, inResponseFile);
      if (error != 0) return error;
    }
    return 0;
  }

 private:
  // Counts `size` bytes against the limit of the whole command line.
  bool charge(std::size_t size) {
    if (size > kCommandTextLimit - used_) return false;
    used_ += size;
    return true;
  }

  int fail(int error, const std::string& word) {
    *failedWord_ = word;
    return error;
  }

  int addWord(const std::string& text, const std::string& source) {
    if (!charge(text.size() + 1)) return fail(E2BIG, source);
    words_->push_back(text);
    return 0;
  }

  int expandWord(Word& word, bool inResponseFile) {
    if (!word.text.empty() && word.plain(0, '@')) {
      // An at sign inside a response file names nothing, so files never nest.
      if (inResponseFile || word.text.size() == 1) return addWord(word.text, word.text);
      return readResponseFile(word);
    }
    std::size_t nameStart = namePartStart(word.text);
    // A part longer than any command line is no pattern: it names no file either way.
    if (word.text.size() - nameStart > kLongestPattern) {
      return addWord(word.text, word.text);
    }
    word.indexSets(nameStart);
    if (!hasWildcard(word, nameStart)) return addWord(word.text, word.text);
    return expandWildcard(word, nameStart);
  }

  int readResponseFile(const Word& word) {
    std::string content;
    int error = 0;
    switch (files_.readFile(word.text.substr(1), kCommandTextLimit - used_, &content,
                            &error)) {
      case ReadOutcome::READ:
        break;
      case ReadOutcome::UNREADABLE:
        return addWord(word.text, word.text);
      case ReadOutcome::TOO_LARGE:
        return fail(E2BIG, word.text);
      case ReadOutcome::FAILED:
        return fail(error != 0 ? error : EIO, word.text);
    }
    if (!charge(content.size())) return fail(E2BIG, word.text);
    // A response file is a text file: a byte 26 ends it and carriage returns are
    // dropped. A NUL byte, which no argument can hold, counts as a blank.
    content.erase(std::min(content.find('\x1a'), content.size()));
    content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
    std::replace(content.begin(), content.end(), '\0', ' ');
    return splitText(content, true);
  }

  int expandWildcard(const Word& word, std::size_t nameStart) {
    std::string directory = word.text.substr(0, nameStart);
    std::vector<DirectoryEntry> entries;
    if (!files_.listDirectory(directory, &entries)) return addWord(word.text, word.text);
    Matcher matcher(word, nameStart, files_.namesIgnoreCase());
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries) {
      if (entry.hidden || entry.name == "." || entry.name == ".." || entry.name.empty()) {
        continue;
      }
      if (matcher.matches(entry.name)) names.push_back(entry.name);
    }
    if (names.empty()) return addWord(word.text, word.text);
    // Byte order, whatever order the system lists names in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      int error = addWord(directory + name, word.text);
      if (error != 0) return error;
    }
    return 0;
  }

  CommandFiles& files_;
  std::vector<std::string>* words_;
  std::string* failedWord_;
  std::size_t used_ = 0;
};

}  // namespace

int splitCommandTail(std::string_view tail, CommandFiles& files,
                     std::vector<std::string>* words, std::string* failedWord) {
  try {
    Expansion expansion(files, words, failedWord);
    return expansion.splitText(tail, false);
  } catch (const std::bad_alloc&) {
    // The standard containers report exhausted memory this way alone.
    failedWord->clear();
    return ENOMEM;
  }
}

std::string_view commandTail(std::string_view commandLine) {
  std::size_t end;
  if (!commandLine.empty() && commandLine[0] == '"') {
    std::size_t close = commandLine.find('"', 1);
    end = close == kNone ? commandLine.size() : close + 1;
  } else {
    end = std::min(commandLine.find_first_of(" \t"), commandLine.size());
  }
  return commandLine.substr(end);
}

}  // namespace platform
