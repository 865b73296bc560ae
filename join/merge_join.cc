// The merge-join loop. Each file has one current line, split when read only as far as
// its key; the rest of a line is split when the line is written.
//
// The invariant, at the top of each pass of the loop: everything due for the lines of
// file 1 before the current one is written, and so is every unpaired line of file 2
// before file 2's current line; `skipCount` lines of file 2 from the group's start on
// were joined already and are passed over silently when they come first in the order.
//
// A group: when the keys are equal, the file-1 line is joined with file 2's lines in
// turn while they carry its key. Then the next file-1 line is read. If its key sorts
// after the group's (or file 1 has ended), file 2 simply goes on from the line after
// the group. Otherwise (the same key again, no key, or a key out of order) file 2
// returns to the group's first line, and the group's lines come again: replayed from
// the splits kept of them while they were joined, when the stream's buffer still holds
// their bytes (join/group_replay.h), else read again from the file. The first join
// after a return restarts `skipCount`, so that each file-1 line with the group's key
// joins the whole group; a file-1 line that does not join leaves the count, and the
// group's lines are then passed over once.
#include "join/merge_join.h"

#include <cerrno>
#include <cstdlib>

#include "fields/line_fields.h"
#include "join/copy_bytes.h"
#include "join/group_replay.h"
#include "join/join_check.h"
#include "join/key_order.h"
#include "join/loop_parts.h"
#include "join/plain_join.h"

namespace {

// One file being read: its stream and its current line.
struct Input {
  platform::InputStream* stream;
  LineFields line;
  // The number of the current line, from 1; after a return to a group, counted again
  // from the group's start.
  std::uint64_t lineNumber = 0;
  bool present = false;  // false before the first line and after the last
  bool keyed = false;    // the current line is present and has its join field

  Input(platform::InputStream* from, const JoinSettings& settings, int file)
      : stream(from),
        line(settings.delimiterSet, settings.fieldFlags, settings.splitLimit[file]) {}
};

// Split hints of one file: a line is split as far as its key when read, and whole when
// it is written, unless the output writes none of its fields. Right after a line that
// was written, the next one is split whole when read, as most likely it is written
// too, and one split costs less than two.
struct SplitHints {
  std::uint32_t keyFields = 0;   // fields up to the join field; 0 when there is none
  bool splitWhenWritten = true;  // false when an output list names no field of the file
  bool lastWritten = false;      // the last line read was split whole to be written

  // The fields to split the next line into when it is read.
  std::uint32_t fieldsOnRead() {
    std::uint32_t wanted = lastWritten ? UINT32_MAX : keyFields;
    lastWritten = false;
    return wanted;
  }
};

// Groups in a row that are joined only once before keeping lines for replays stops
// (until the next return to a group).
constexpr std::uint32_t kGroupsWithoutReturn = 64;

// The replay of a small group: its lines from the group's start as they were split
// while joined, so that a return to the group hands them out again instead of reading
// the file. While `active`, file 2's current line is one of them, which ends at
// `lineEnd` in the file; a replay ends as its last line is handed out, and the file
// goes on after it. Keeping lines stops after kGroupsWithoutReturn groups without a
// return, while the files show no group that is joined more than once.
struct Replay {
  GroupReplay lines;
  bool active = false;
  // The file-1 line that came back to the group has the group's key: each line kept
  // that was joined joins it again.
  bool sameKey = false;
  std::int64_t lineEnd = 0;
  std::uint32_t groupsSinceReturn = 0;
};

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
  // its key, and shows it to the file's order check.
  [[gnu::always_inline]] inline bool advance(int file);
  // Shows the current line of `file` to its order check, which holds the key at once:
  // the line's bytes may move with the next read.
  [[gnu::always_inline]] inline bool seen(int file) {
    return orderCheck_[file].seeAndHold(input_[file].lineNumber,
                                        hasKey(file) ? &key(file) : nullptr) ||
           fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  }
  // Ends a replay of file 2's group after its last line: the file goes on after it.
  bool endReplay();
  // Splits the rest of the current line of `file` where the output needs it.
  bool finishLine(int file);
  // The position of file 2 after its current line, and the number of lines up to it.
  bool takePosition(std::int64_t* position, std::uint64_t* line);
  // Keeps the current line of file 2, which ends at `end`, for a replay of its group:
  // a line joined, or the line that ended the group.
  void keepForReplay(std::int64_t end, bool joined);
  // Writes the joined lines of the lines kept that come next in a replay for a file-1
  // line with the group's key, straight from where they are kept, up to the last one
  // kept; `*afterGroup` and `*afterGroupLine` follow.
  bool joinReplayed(std::int64_t* afterGroup, std::uint64_t* afterGroupLine);

  bool hasKey(int file) const { return input_[file].keyed; }
  // Sets `present` and `keyed` of the current line of `file`.
  void setPresent(int file, bool present) {
    Input& input = input_[file];
    input.present = present;
    // A line split as far as its key has the key unless it has fewer fields.
    const std::uint32_t keyFields = split_[file].keyFields;
    input.keyed = present && keyFields != 0 && input.line.count() >= keyFields;
  }
  const FieldSpan& key(int file) const {
    return input_[file].line[static_cast<std::uint32_t>(settings_.joinField[file])];
  }
  int compare(const FieldSpan& a, const FieldSpan& b) const {
    return compareKeys(a.text, a.size, b.text, b.size, settings_.keyOrder);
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
  JoinResult result_{JoinOutcome::COMPLETE, 0, 0, {0, 0}};
  SplitHints split_[2];
  OrderCheck orderCheck_[2];
  GroupStart group_;
  Replay replay_;
  OutputListWriter outputList_;
};

Joiner::Joiner(const JoinSettings& settings, platform::InputStream* file1,
               platform::InputStream* file2, platform::OutputStream* out)
    : settings_(settings),
      input_{{file1, settings, 0}, {file2, settings, 1}},
      out_(out),
      orderCheck_{OrderCheck(settings.keyOrder), OrderCheck(settings.keyOrder)},
      outputList_(settings) {
  for (int file = 0; file < 2; ++file) {
    std::int32_t join = settings.joinField[file];
    split_[file].keyFields = join >= 0 ? static_cast<std::uint32_t>(join) + 1 : 0;
    // An output list that names no field of a file writes none of its fields.
    split_[file].splitWhenWritten =
        settings.outputList == nullptr || settings.splitLimit[file] != 0;
    // The default output copies the fields after the key as they lie when they lie
    // one separator apart: they need not be split then.
    if (settings.outputList == nullptr) {
      input_[file].line.leaveRuns(split_[file].keyFields,
                                  settings.emptyFiller[0] != '\0');
    }
  }
}

bool Joiner::advance(int file) {
  Input& input = input_[file];
  if (file == 1 && replay_.active) {
    // A line read before, which the order check passes over.
    if (!replay_.lines.next(&input.line, &replay_.lineEnd)) {
      return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    }
    setPresent(1, true);
    ++input.lineNumber;
    // The last line kept: from here on the file goes on after it, and it is the current
    // line as if read, to be kept again for a group that starts there.
    if (replay_.lines.replayedAll() && !endReplay()) return false;
    return seen(1);
  }
  switch (input.line.readFrom(input.stream, split_[file].fieldsOnRead())) {
    case LineFields::Read::LINE:
      setPresent(file, true);
      break;
    case LineFields::Read::END:
      setPresent(file, false);
      if (!input.stream->failed()) return true;
      return fail(JoinOutcome::READ_FAILED, input.stream->error(), file + 1);
    case LineFields::Read::NO_MEMORY:
      return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  }
  ++input.lineNumber;
  return seen(file);
}

bool Joiner::endReplay() {
  replay_.active = false;
  JOIN_CHECK(input_[1].lineNumber == replay_.lines.endLine());
  return input_[1].stream->seek(replay_.lines.endPosition()) ||
         fail(JoinOutcome::CANT_SEEK, errno, 2);
}

bool Joiner::finishLine(int file) {
  if (!split_[file].splitWhenWritten) return true;
  split_[file].lastWritten = true;
  if (!input_[file].line.splitWhole()) return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  return true;
}

bool Joiner::takePosition(std::int64_t* position, std::uint64_t* line) {
  if (replay_.active) {
    *position = replay_.lineEnd;
  } else if (!input_[1].stream->tell(position)) {
    return fail(JoinOutcome::CANT_SEEK, errno, 2);
  }
  *line = input_[1].lineNumber;
  return true;
}

void Joiner::keepForReplay(std::int64_t end, bool joined) {
  if (replay_.active) return;
  const Input& input = input_[1];
  // The group's first line starts a new run of kept lines.
  if (input.lineNumber == group_.line + 1) {
    if (replay_.groupsSinceReturn > kGroupsWithoutReturn) return;
    ++replay_.groupsSinceReturn;
    replay_.lines.begin(group_.position, group_.line, *input.stream);
  }
  replay_.lines.keep(input.line, input.lineNumber, end, joined, *input.stream);
}

int Joiner::order() const {
  if (!input_[0].present) return 1;
  if (!input_[1].present) return -1;
  // A file-2 line without its join field goes first, whatever file 1 holds.
  if (!hasKey(1)) return 1;
  if (!hasKey(0)) return -1;
  return compare(key(0), key(1));
}

void Joiner::writeUnpaired(int file) {
  const LineFields& line = input_[file].line;
  if (settings_.outputList != nullptr) {
    const ListLine listed(line);
    outputList_.write(file == 0 ? &listed : nullptr, file == 1 ? &listed : nullptr, out_);
  } else {
    writeUnpairedLine(settings_, line, out_);
  }
}

void Joiner::writeJoined() {
  if (settings_.outputList != nullptr) {
    const ListLine line1(input_[0].line), line2(input_[1].line);
    outputList_.write(&line1, &line2, out_);
  } else {
    writeJoinedLine(settings_, input_[0].line, input_[1].line, out_);
  }
}

bool Joiner::start() {
  return advance(0) && takePosition(&group_.position, &group_.line) && advance(1);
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
  if (group_.skipCount > 0) {
    --group_.skipCount;
  } else if (settings_.printUnpaired[1]) {
    if (!finishLine(1)) return false;
    writeUnpaired(1);
    if (!written()) return false;
  }
  return takePosition(&group_.position, &group_.line) && advance(1);
}

// Equal keys: the joined line, then the next line of file 2, which either goes on
// with the group (joined in turn) or ends it for this file-1 line.
bool Joiner::joinEqualKeys() {
  if (group_.returned) {
    group_.skipCount = 0;
    group_.returned = false;
  }
  std::int64_t afterGroup;
  std::uint64_t afterGroupLine;
  do {
    if (!finishLine(0) || !finishLine(1)) return false;
    writeJoined();
    ++group_.skipCount;
    if (!takePosition(&afterGroup, &afterGroupLine) || !written()) return false;
    keepForReplay(afterGroup, true);
    if (replay_.active && replay_.sameKey &&
        !joinReplayed(&afterGroup, &afterGroupLine)) {
      return false;
    }
    if (!advance(1)) return false;
  } while (hasKey(1) && (orderCheck_[1].stepKnown() ? orderCheck_[1].step()
                                                    : compare(key(0), key(1))) == 0);
  // The line that ended the group is kept with it: a return to the group replays it
  // too, instead of reading and splitting it again.
  if (input_[1].present && !replay_.active && replay_.lines.keeping()) {
    std::int64_t end;
    std::uint64_t line;
    if (!takePosition(&end, &line)) return false;
    keepForReplay(end, false);
  }
  // The group has ended for this file-1 line; the next one decides whether file 2
  // comes back to it. The group's key is kept while that line is read, which may move
  // the line's bytes, unless the order check compares the two.
  const bool checked = orderCheck_[0].running();
  if (!checked && !group_.key.keep(key(0)))
    return fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
  if (!advance(0)) return false;
  // How the group's key orders against the next file-1 line's: negative when the line
  // sorts after the group or there is none, positive when it has no key.
  int next;
  if (!input_[0].present) {
    next = -1;
  } else if (!hasKey(0)) {
    next = 1;
  } else if (checked) {
    // A keyed line after a keyed one, seen for the first time while the check runs.
    JOIN_CHECK(orderCheck_[0].stepKnown());
    next = orderCheck_[0].step();
  } else {
    next = compare(group_.key.span(), key(0));
  }
  if (next < 0) {
    // The next file-1 line sorts after the group (or there is none), so going back
    // would only pass the group's lines over again: go on from the line after it.
    group_.skipCount = 0;
    group_.position = afterGroup;
    group_.line = afterGroupLine;
    return true;
  }
  replay_.sameKey = next == 0;
  return returnToGroup();
}

bool Joiner::joinReplayed(std::int64_t* afterGroup, std::uint64_t* afterGroupLine) {
  if (settings_.outputList != nullptr) return true;
  GroupReplay::KeptLine line;
  std::int64_t end;
  while (replay_.lines.peekJoined(&line, &end)) {
    writeJoinedLine(settings_, input_[0].line, line, out_);
    replay_.lines.pass();
    ++group_.skipCount;
    ++input_[1].lineNumber;
    replay_.lineEnd = end;
    *afterGroup = end;
    *afterGroupLine = input_[1].lineNumber;
    if (!written()) return false;
  }
  return true;
}

// Goes back to the group's first line for the next file-1 line: replays the lines kept
// of it, or reads the file again from there.
bool Joiner::returnToGroup() {
  Input& input = input_[1];
  replay_.active = replay_.lines.canReplayFrom(group_.position, *input.stream);
  if (replay_.active) {
    replay_.lines.rewind();
  } else if (!input.stream->seek(group_.position)) {
    return fail(JoinOutcome::CANT_SEEK, errno, 2);
  }
  input.lineNumber = group_.line;
  group_.returned = true;
  replay_.groupsSinceReturn = 0;
  return advance(1);
}

JoinResult Joiner::run() {
  if (!outputList_.ready()) {
    fail(JoinOutcome::OUT_OF_MEMORY, ENOMEM);
    return result_;
  }
  bool complete = start();
  while (complete && (input_[0].present || input_[1].present)) {
    int sign = order();
    complete = sign < 0   ? takeLineOfFile1()
               : sign > 0 ? takeLineOfFile2()
                          : joinEqualKeys();
  }
  if (!complete) return result_;
  result_.unsortedLine[0] = orderCheck_[0].unsortedLine();
  result_.unsortedLine[1] = orderCheck_[1].unsortedLine();
  return result_;
}

}  // namespace

JoinResult merge_join_internal::splitJoin(const JoinSettings& settings,
                                          platform::InputStream* file1,
                                          platform::InputStream* file2,
                                          platform::OutputStream* out) {
  return Joiner(settings, file1, file2, out).run();
}

JoinResult mergeJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out) {
  if (plainJoinFits(settings)) return plainJoin(settings, file1, file2, out);
  return merge_join_internal::splitJoin(settings, file1, file2, out);
}
