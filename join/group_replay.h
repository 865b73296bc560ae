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
#include "join/join_check.h"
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
  // when it follows the lines kept so far and the stream's buffer has not changed;
  // `joined` says it was joined with the group's key. The last line kept is not kept
  // twice; anything else ends the keeping, so that what is kept stays one run of lines.
  void keep(const LineFields& line, std::uint64_t lineNumber, std::int64_t end,
            bool joined, const platform::InputStream& stream);

  // True while lines are kept: a line kept now would follow the last one.
  bool keeping() const { return keeping_; }

  // True when the lines kept start at `position` and can still be replayed.
  bool canReplayFrom(std::int64_t position, const platform::InputStream& stream) const;

  // Replays from the first line kept.
  void rewind() { cursor_ = 0; }
  // Puts the next line kept into `line` and says where it ends; only before
  // replayedAll(). False when `line` could not take it (no memory).
  bool next(LineFields* line, std::int64_t* end) {
    JOIN_CHECK(cursor_ < used_);
    const Entry* entry = nextEntry();
    if (!line->restore(entry->fields(), entry->count, entry->state)) return false;
    *end = entry->end;
    cursor_ += Entry::bytes(entry->count);
    return true;
  }

  // A line kept that was joined and split whole, seen where it is kept: what the
  // default joined line is written from.
  class KeptLine {
   public:
    std::uint32_t count() const { return count_; }
    const FieldSpan& operator[](std::uint32_t i) const { return fields_[i]; }
    bool evenlySpaced() const { return evenlySpaced_; }
    bool hasEmptyField() const { return hasEmptyField_; }
    const char* loadEnd() const { return loadEnd_; }

   private:
    friend class GroupReplay;
    const FieldSpan* fields_ = nullptr;
    std::uint32_t count_ = 0;
    bool evenlySpaced_ = false;
    bool hasEmptyField_ = false;
    const char* loadEnd_ = nullptr;
  };
  // Shows the next line kept as `*line`, and where it ends, when it was joined and
  // split whole and is not the last line kept: false, with nothing shown, otherwise.
  // pass() then moves on past it.
  bool peekJoined(KeptLine* line, std::int64_t* end) const {
    if (cursor_ >= used_) return false;
    const Entry* entry = nextEntry();
    const std::size_t next = cursor_ + Entry::bytes(entry->count);
    if (!entry->joined || entry->state.next != nullptr || next >= used_) return false;
    line->fields_ = entry->fields();
    line->count_ = entry->count;
    line->evenlySpaced_ = entry->state.evenlySpaced;
    line->hasEmptyField_ = entry->state.hasEmptyField;
    line->loadEnd_ = entry->state.loadEnd;
    *end = entry->end;
    return true;
  }
  void pass() {
    cursor_ += Entry::bytes(nextEntry()->count);
    JOIN_CHECK(cursor_ < used_);  // the last line kept is never passed over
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
    bool joined;

    // Its fields, which follow it.
    const FieldSpan* fields() const {
      return reinterpret_cast<const FieldSpan*>(this + 1);
    }

    // The bytes of an entry of `count` fields, rounded up so that the next one is
    // aligned.
    static std::size_t bytes(std::uint32_t count) {
      constexpr std::size_t kAlign = alignof(std::max_align_t);
      std::size_t size = sizeof(Entry) + sizeof(FieldSpan) * std::size_t{count};
      return (size + kAlign - 1) / kAlign * kAlign;
    }
  };

  // The entry to be replayed next; only while there is one.
  const Entry* nextEntry() const {
    return reinterpret_cast<const Entry*>(storage_ + cursor_);
  }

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
