// The loop reads each line only as far as its key; the rest of a line is split when
// the line is written. Keys are compared by their lengths and bytes.
#include "join/merge_join.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fields/line_fields.h"
#include "join/copy_bytes.h"
#include "join/group_replay.h"

namespace {

using fields_internal::FieldSpan;

// How keys are ordered: the two orders of the command line, compared with known
// lengths, or any other function, given the terminated texts.
enum class KeyOrder { UNSIGNED, SIGNED, OTHER };

// The eight bytes of a little-endian word in the other order (compilers make one
// instruction of it).
std::uint64_t bigEndian(std::uint64_t x) {
  x = ((x & 0x00FF00FF00FF00FFu) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFu);
  x = ((x & 0x0000FFFF0000FFFFu) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFu);
  return (x << 32) | (x >> 32);
}

// Orders two different eight-byte pieces of keys by their first differing byte.
int compareWords(std::uint64_t x, std::uint64_t y, bool signedBytes) {
  if constexpr (std::endian::native == std::endian::little) {
    x = bigEndian(x);
    y = bigEndian(y);
  }
  if (signedBytes) {
    // Flipping each byte's top bit orders signed bytes as unsigned ones.
    x ^= 0x8080808080808080u;
    y ^= 0x8080808080808080u;
  }
  return x < y ? -1 : 1;
}

// Orders two keys whose first `shorter` bytes are equal by their lengths: a key that
// is a prefix of the other compares as if it went on with a byte 0.
int compareLengths(const char* a, std::size_t aSize, const char* b, std::size_t bSize,
                   std::size_t shorter, bool signedBytes) {
  if (aSize == bSize) return 0;
  // The longer key goes on with a byte that is not 0: as a signed value it may lie
  // below the shorter key's end.
  int next = signedBytes ? static_cast<signed char>(aSize < bSize ? b[shorter] : a[shorter])
                         : 1;
  return (aSize < bSize) == (next > 0) ? -1 : 1;
}

// compareKeyBytes for keys of which one is shorter than eight bytes.
[[gnu::noinline]] int compareShortKeys(const char* a, std::size_t aSize, const char* b,
                                       std::size_t bSize, bool signedBytes) {
  std::size_t shorter = aSize < bSize ? aSize : bSize;
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) {
      if (signedBytes) {
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]) ? -1 : 1;
      }
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return compareLengths(a, aSize, b, bSize, shorter, signedBytes);
}

// Orders two keys of known lengths, bytes as unsigned or as signed values, eight bytes
// at a time, the last piece overlapping the one before; keys are mostly short, so this
// beats a call.
inline int compareKeyBytes(const char* a, std::size_t aSize, const char* b, std::size_t bSize,
                           bool signedBytes) {
  std::size_t shorter = aSize < bSize ? aSize : bSize;
  if (shorter < 8) return compareShortKeys(a, aSize, b, bSize, signedBytes);
  std::uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  if (x != y) return compareWords(x, y, signedBytes);
  if (shorter > 16) {
    for (std::size_t i = 8; i + 8 < shorter; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return compareWords(x, y, signedBytes);
    }
  }
  std::memcpy(&x, a + shorter - 8, 8);
  std::memcpy(&y, b + shorter - 8, 8);
  if (x != y) return compareWords(x, y, signedBytes);
  return compareLengths(a, aSize, b, bSize, shorter, signedBytes);
}

// The key of the last keyed line read of one file, kept to check the order.
struct KeptKey {
  char* text = nullptr;  // terminated
  std::size_t size = 0;
  std::size_t capacity = 0;

  KeptKey() = default;
  KeptKey(const KeptKey&) = delete;
  KeptKey& operator=(const KeptKey&) = delete;
  ~KeptKey() { std::free(text); }

  bool keep(const char* key, std::size_t keySize) {
    if (keySize >= capacity) {
      std::size_t wanted = keySize + 1 > 2 * capacity ? keySize + 1 : 2 * capacity;
      char* grown = static_cast<char*>(std::realloc(text, wanted));
      if (grown == nullptr) return false;
      text = grown;
      capacity = wanted;
    }
    copyBytes(text, key, keySize);
    text[keySize] = '\0';
    size = keySize;
    return true;
  }
};

// One file being read: its stream and its current line, split as far as asked.
struct Input {
  platform::InputStream* stream;
  fields_internal::LineFields line;
  bool present = false;  // false before the first line and after the last
  bool keyed = false;    // the current line is present and has its join field

  Input(platform::InputStream* from, const JoinSettings& settings, int file)
      : stream(from), line(settings.delimiterSet, settings.fieldFlags, settings.splitLimit[file]) {}
};

// Groups in a row that are joined only once before keeping lines for replays stops
// (until the next return to a group).
constexpr std::uint32_t kGroupsWithoutReturn = 64;

class Joiner {
 public:
  Joiner(const JoinSettings& settings, platform::InputStream* file1,
         platform::InputStream* file2, platform::OutputStream* out);

  JoinResult run();

 private:
  // The steps of the loop, one for each order of the two current lines. Each returns
  // false when the run must end, with the outcome set.
  bool start();
  bool takeLineOfFile1();
  bool takeLineOfFile2();
  bool joinEqualKeys();
  bool returnToGroup();

  // Moves file `file` (0 or 1) on to its next line, absent at the end, split as far as
  // its key, and checks the order of a line not read before.
  [[gnu::always_inline]] inline bool advance(int file);
  [[gnu::always_inline]] inline bool checkOrder(int file);
  // Splits the rest of the current line of `file` where the output needs it.
  bool finishLine(int file);
  bool takePosition(std::int64_t* position, std::uint64_t* line);
  // Keeps the joined line of file 2, which ends at `end`, for a replay of its group.
  void keepForReplay(std::int64_t end);

  bool hasKey(int file) const { return input_[file].keyed; }
  // Sets `present` and `keyed` of the current line of `file`.
  void setPresent(int file, bool present) {
    Input& input = input_[file];
    input.present = present;
    // A line split as far as its key has the key unless it has fewer fields.
    input.keyed = present && keyFields_[file] != 0 && input.line.count() >= keyFields_[file];
  }
  const FieldSpan& key(int file) const {
    return input_[file].line[static_cast<std::uint32_t>(settings_.joinField[file])];
  }
  int compareKeys(const FieldSpan& a, const FieldSpan& b) const {
    if (keyOrder_ == KeyOrder::OTHER) return compareTerminated(a, b);
    return compareKeyBytes(a.text, a.size, b.text, b.size, keyOrder_ == KeyOrder::SIGNED);
  }
  int compareTerminated(const FieldSpan& a, const FieldSpan& b) const;
  // Whether the current line of file 2, which has a key, goes on with the group of the
  // file-1 line it follows. The order check may have compared it with that line's key
  // already: the line before it was joined, and under either byte order keys that
  // compare equal are the same bytes.
  bool followsInGroup() const {
    if (keyStepKnown_[1] && keyOrder_ != KeyOrder::OTHER) return keyStep_[1] == 0;
    return compareKeys(key(0), key(1)) == 0;
  }
  int order() const;
  void writeUnpaired(int file);
  void writeJoined();

  // The one way out on failure.
  bool fail(JoinOutcome outcome, int error, int file = 0) {
    result_ = {outcome, error, file, {0, 0}};
    return false;
  }
  // Ends the run at the first write failure seen.
  bool written() {
    return !out_->failed() || fail(JoinOutcome::WRITE_FAILED, out_->error());
  }

  const JoinSettings& settings_;
  Input input_[2];
  platform::OutputStream* out_;
  KeyOrder keyOrder_;
  std::uint32_t keyFields_[2];
  bool splitWhenWritten_[2];
  // Whether the last line of each file was written: the next is then split whole at
  // once, as most likely it is written too.
  bool lastWritten_[2] = {false, false};
  std::uint32_t mostFields_ = 0;
  // Both keys are the first fields of their lines; empty fields are written as a filler.
  bool keysFirst_;
  bool fillsEmpty_;
  JoinResult result_{JoinOutcome::COMPLETE, 0, 0, {0, 0}};

  // The position of file 2 where the current group starts (or the next line, while
  // walking), and the number of lines of file 2 before it.
  std::int64_t groupStart_ = 0;
  std::uint64_t groupStartLine_ = 0;
  // The number of lines from groupStart on that were joined and lie ahead again after
  // a return to groupStart; they are passed over silently.
  long long skipCount_ = 0;
  // Set by each return to groupStart. The first join made from there restarts
  // skipCount, so that a file-1 line without a key between two lines of a group's key
  // cannot make the count outgrow the group and swallow later lines.
  bool returnedToGroup_ = false;
  // The key of the file-1 line last joined, kept while the next file-1 line is read.
  KeptKey groupKey_;
  // The lines of file 2's group from groupStart, and whether the current line of file 2
  // is one of them replayed (then `replayedEnd_` is where it ends in the file).
  GroupReplay replay_;
  // Groups begun since the last return to a group: keeping lines for a replay is left
  // alone while the files show no groups that are joined more than once.
  std::uint32_t groupsSinceReturn_ = 0;
  bool replaying_ = false;
  std::int64_t replayedEnd_ = 0;

  // The order check: lines read of each file, the most read so far (file 2 is read
  // again after each return to a group), the last key seen and the first line out of
  // order.
  std::uint64_t lineNumber_[2] = {0, 0};
  std::uint64_t furthestLine_[2] = {0, 0};
  KeptKey lastKey_[2];
  bool haveLastKey_[2] = {false, false};
  std::uint64_t unsortedLine_[2] = {0, 0};
  // How the key of each file's current line compares with the last key kept before it,
  // when the order check compared them: the loop's own comparison with the key the
  // line follows need not be made again.
  int keyStep_[2] = {0, 0};
  bool keyStepKnown_[2] = {false, false};

  // Terminated copies of two keys for a comparison function that wants them so.
  mutable KeptKey terminated_[2];
};

Joiner::Joiner(const JoinSettings& settings, platform::InputStream* file1,
               platform::InputStream* file2, platform::OutputStream* out)
    : settings_(settings), input_{{file1, settings, 0}, {file2, settings, 1}}, out_(out) {
  keyOrder_ = settings.keyCompare == compareUnsigned ? KeyOrder::UNSIGNED
              : settings.keyCompare == compareSigned ? KeyOrder::SIGNED
                                                     : KeyOrder::OTHER;
  keysFirst_ = settings.joinField[0] == 0 && settings.joinField[1] == 0;
  fillsEmpty_ = settings.emptyFiller[0] != '\0';
  for (int file = 0; file < 2; ++file) {
    std::int32_t join = settings.joinField[file];
    // Lines are split as far as their key when read, and the rest when written.
    keyFields_[file] = join >= 0 ? static_cast<std::uint32_t>(join) + 1 : 0;
    // An output list that names no field of a file writes none of its fields.
    splitWhenWritten_[file] = settings.outputList == nullptr || settings.splitLimit[file] != 0;
  }
}

int Joiner::compareTerminated(const FieldSpan& a, const FieldSpan& b) const {
  // Without the copies the comparison cannot be made; the keys then count as equal.
  if (!terminated_[0].keep(a.text, a.size) || !terminated_[1].keep(b.text, b.size)) return 0;
  return settings_.keyCompare(terminated_[0].text, terminated_[1].text);
}

bool Joiner::advance(int file) {
  Input& input = input_[file];
  keyStepKnown_[file] = false;
  if (file == 1 && replaying_) {
    bool failed;
    if (replay_.next(&input.line, &replayedEnd_, &failed)) {
      // A line read before, so not checked again.
      setPresent(1, true);
      ++lineNumber_[1];
      return true;
    }
    if (failed) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    // Every line kept is replayed: the file goes on after the last.
    replaying_ = false;
    if (!input.stream->seek(replay_.endPosition())) return fail(JoinOutcome::CANT_SEEK, errno, 2);
    lineNumber_[1] = replay_.endLine();
  }
  std::uint32_t wanted = lastWritten_[file] ? UINT32_MAX : keyFields_[file];
  lastWritten_[file] = false;
  switch (input.line.readFrom(input.stream, wanted)) {
    case fields_internal::LineFields::Read::LINE:
      setPresent(file, true);
      break;
    case fields_internal::LineFields::Read::END:
      setPresent(file, false);
      if (!input.stream->failed()) return true;
      return fail(JoinOutcome::READ_FAILED, input.stream->error(), file + 1);
    case fields_internal::LineFields::Read::NO_MEMORY:
      return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  }
  if (++lineNumber_[file] <= furthestLine_[file]) return true;
  furthestLine_[file] = lineNumber_[file];
  return checkOrder(file);
}

bool Joiner::checkOrder(int file) {
  if (unsortedLine_[file] != 0 || !hasKey(file)) return true;
  const FieldSpan& current = key(file);
  KeptKey& last = lastKey_[file];
  if (haveLastKey_[file]) {
    keyStep_[file] = compareKeys({last.text, last.size}, current);
    keyStepKnown_[file] = true;
    if (keyStep_[file] > 0) {
      unsortedLine_[file] = lineNumber_[file];
      return true;
    }
  }
  if (!last.keep(current.text, current.size)) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  haveLastKey_[file] = true;
  return true;
}

bool Joiner::finishLine(int file) {
  if (!splitWhenWritten_[file]) return true;
  lastWritten_[file] = true;
  fields_internal::LineFields& line = input_[file].line;
  if (!line.splitWhole()) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  if (line.count() > mostFields_) mostFields_ = line.count();
  return true;
}

bool Joiner::takePosition(std::int64_t* position, std::uint64_t* line) {
  if (replaying_) {
    *position = replayedEnd_;
  } else if (!input_[1].stream->tell(position)) {
    return fail(JoinOutcome::CANT_SEEK, errno, 2);
  }
  *line = lineNumber_[1];
  return true;
}

void Joiner::keepForReplay(std::int64_t end) {
  if (replaying_) return;
  const platform::InputStream& stream = *input_[1].stream;
  // The group's first line starts a new run of kept lines.
  if (lineNumber_[1] == groupStartLine_ + 1) {
    if (groupsSinceReturn_ > kGroupsWithoutReturn) return;
    ++groupsSinceReturn_;
    replay_.begin(groupStart_, groupStartLine_, stream);
  }
  replay_.keep(input_[1].line, lineNumber_[1], end, stream);
}

int Joiner::order() const {
  if (!input_[0].present) return 1;
  if (!input_[1].present) return -1;
  // A file-2 line without its join field goes first, whatever file 1 holds.
  if (!hasKey(1)) return 1;
  if (!hasKey(0)) return -1;
  return compareKeys(key(0), key(1));
}

void Joiner::writeUnpaired(int file) {
  const fields_internal::LineFields& line = input_[file].line;
  if (settings_.outputList != nullptr) {
    printOutputList(settings_, file == 0 ? &line : nullptr, file == 1 ? &line : nullptr, out_);
  } else {
    writeUnpairedLine(settings_, line, out_);
  }
}

void Joiner::writeJoined() {
  if (settings_.outputList != nullptr) {
    printOutputList(settings_, &input_[0].line, &input_[1].line, out_);
  } else if (!keysFirst_ || !writeJoinedRestRuns(input_[0].line, input_[1].line, fillsEmpty_,
                                                  settings_.separator(), out_)) {
    writeJoinedLine(settings_, input_[0].line, input_[1].line, out_);
  }
}

bool Joiner::start() {
  return advance(0) && takePosition(&groupStart_, &groupStartLine_) && advance(1);
}

// The line of file 1 pairs with nothing.
bool Joiner::takeLineOfFile1() {
  if (settings_.printUnpaired[0]) {
    if (!finishLine(0)) return false;
    writeUnpaired(0);
  }
  return written() && advance(0);
}

// The line of file 2 comes first: written unless it was joined before.
bool Joiner::takeLineOfFile2() {
  if (skipCount_ > 0) {
    --skipCount_;
  } else if (settings_.printUnpaired[1]) {
    if (!finishLine(1)) return false;
    writeUnpaired(1);
    if (!written()) return false;
  }
  return takePosition(&groupStart_, &groupStartLine_) && advance(1);
}

// Equal keys: the joined line, then the next line of file 2, which either goes on
// with the group (joined in turn) or ends it for this file-1 line.
bool Joiner::joinEqualKeys() {
  if (returnedToGroup_) {
    skipCount_ = 0;
    returnedToGroup_ = false;
  }
  std::int64_t afterGroup;
  std::uint64_t afterGroupLine;
  do {
    if (!finishLine(0) || !finishLine(1)) return false;
    writeJoined();
    ++skipCount_;
    if (!takePosition(&afterGroup, &afterGroupLine) || !written()) return false;
    keepForReplay(afterGroup);
    if (!advance(1)) return false;
  } while (hasKey(1) && followsInGroup());
  // The group has ended for this file-1 line. Its key is kept while the next file-1
  // line is read, which may move the line's bytes; unless the order check compares the
  // two, as it does until it finds file 1 out of order.
  bool checked = unsortedLine_[0] == 0;
  if (!checked) {
    const FieldSpan& joined = key(0);
    if (!groupKey_.keep(joined.text, joined.size)) {
      return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    }
  }
  if (!advance(0)) return false;
  if (!input_[0].present ||
      (hasKey(0) && (checked ? keyStep_[0] : compareKeys({groupKey_.text, groupKey_.size},
                                                         key(0))) < 0)) {
    // The next file-1 line sorts after the group (or there is none), so going back
    // would only pass the group's lines over again: go on from the line after it.
    skipCount_ = 0;
    groupStart_ = afterGroup;
    groupStartLine_ = afterGroupLine;
    return true;
  }
  return returnToGroup();
}

// Goes back to the group's first line for the next file-1 line: replays the lines kept
// of it, or reads the file again from there.
bool Joiner::returnToGroup() {
  replaying_ = replay_.canReplayFrom(groupStart_, *input_[1].stream);
  if (replaying_) {
    replay_.rewind();
  } else if (!input_[1].stream->seek(groupStart_)) {
    return fail(JoinOutcome::CANT_SEEK, errno, 2);
  }
  lineNumber_[1] = groupStartLine_;
  returnedToGroup_ = true;
  groupsSinceReturn_ = 0;
  return advance(1);
}

JoinResult Joiner::run() {
  bool complete = start();
  while (complete && (input_[0].present || input_[1].present)) {
    int sign = order();
    complete = sign < 0 ? takeLineOfFile1() : sign > 0 ? takeLineOfFile2() : joinEqualKeys();
  }
  // Later readers of the field library start with room for the widest line seen.
  std::uint32_t widest = std::max(mostFields_, std::max(input_[0].line.count(),
                                                        input_[1].line.count()));
  if (widest >= fieldSlotIncrement) {
    fieldSlotIncrement = widest == UINT32_MAX ? UINT32_MAX : widest + 1;
  }
  if (!complete) return result_;
  result_.unsortedLine[0] = unsortedLine_[0];
  result_.unsortedLine[1] = unsortedLine_[1];
  return result_;
}

}  // namespace

JoinResult mergeJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out) {
  return Joiner(settings, file1, file2, out).run();
}
