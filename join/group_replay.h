// The lines of file 2's current group as they were split, kept so that going back to
// the group for the next file-1 line with its key replays them instead of reading and
// splitting them again. The fields point into the input stream's buffer, so a replay
// is only good while the stream has not changed its buffer since the group started;
// else, or past what the replay holds (a bounded number of bytes), the join reads the
// file again from the group's position as before.
#ifndef JOIN_GROUP_REPLAY_H_
#define JOIN_GROUP_REPLAY_H_

#include <cstddef>
#include <cstdint>

#include "fields/line_fields.h"
#include "platform/input_stream.h"

class GroupReplay {
 public:
  // The bytes kept at most: room for some thousands of short lines.
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;

  GroupReplay() = default;
  GroupReplay(const GroupReplay&) = delete;
  GroupReplay& operator=(const GroupReplay&) = delete;
  ~GroupReplay();

  // Starts keeping a new group whose first line starts at `position`, after `line`
  // lines of the file, with the stream's buffer as it is now.
  void begin(std::int64_t position, std::uint64_t line,
             const platform::InputStream& stream);

  // Keeps line number `line` (counted from 1), split as it is, which ends at `end`,
  // when it follows the lines kept so far and the stream's buffer has not changed.
  // The last line kept is not kept twice; anything else ends the keeping, so that what
  // is kept stays one run of lines.
  void keep(const LineFields& line, std::uint64_t lineNumber, std::int64_t end,
            const platform::InputStream& stream);

  // True when the lines kept start at `position` and can still be replayed.
  bool canReplayFrom(std::int64_t position, const platform::InputStream& stream) const;

  // Replays from the first line kept.
  void rewind() { cursor_ = 0; }
  // Puts the next line kept into `line` and says where it ends; false when all are
  // replayed (or `line` could not take it, with `*failed` set).
  bool next(LineFields* line, std::int64_t* end, bool* failed) {
    *failed = false;
    if (cursor_ >= used_) return false;
    const auto* entry = reinterpret_cast<const Entry*>(storage_ + cursor_);
    const auto* fields = reinterpret_cast<const FieldSpan*>(entry + 1);
    if (!line->restore(fields, entry->count, entry->state)) {
      *failed = true;
      return false;
    }
    *end = entry->end;
    cursor_ += Entry::bytes(entry->count);
    return true;
  }

  // True when the last line kept has been replayed.
  bool replayedAll() const { return cursor_ >= used_; }

  // The position after the last line kept and the number of lines up to it.
  std::int64_t endPosition() const { return end_; }
  std::uint64_t endLine() const { return endLine_; }

 private:
  // One kept line: where it ends, its split state, then its `count` fields.
  struct Entry {
    std::int64_t end;
    LineFields::State state;
    std::uint32_t count;

    // The bytes of an entry of `count` fields, rounded up so that the next one is
    // aligned.
    static std::size_t bytes(std::uint32_t count) {
      constexpr std::size_t kAlign = alignof(std::max_align_t);
      std::size_t size = sizeof(Entry) + sizeof(FieldSpan) * std::size_t{count};
      return (size + kAlign - 1) / kAlign * kAlign;
    }
  };

  char* storage_ = nullptr;  // allocated at the first group; none means no replay
  bool allocationFailed_ = false;
  std::size_t used_ = 0;
  std::size_t cursor_ = 0;
  bool keeping_ = false;
  std::int64_t start_ = -1;
  std::int64_t end_ = -1;
  std::uint64_t endLine_ = 0;
  std::uint64_t bufferChanges_ = 0;
};

#endif  // JOIN_GROUP_REPLAY_H_
