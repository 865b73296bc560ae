/*
 * Keeps the split state of consecutive lines in one block of fixed size, so that they can be gone
 * through again without a new split. begin empties the block and notes where the group starts,
 * keep appends an entry per line, and canReplayFrom tells whether the entries serve a given
 * position. The kept spans point into the stream's buffer, so a changed buffer count rules them
 * out.
 */
#include "join/group_replay.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

GroupReplay::~GroupReplay() { std::free(storage_); }

void GroupReplay::begin(std::int64_t position, std::uint64_t line,
                        const platform::InputStream& stream) {
  used_ = 0;
  cursor_ = 0;
  start_ = end_ = position;
  endLine_ = line;
  bufferChanges_ = stream.bufferChanges();
  keeping_ = stream.deliversInPlace();
  if (keeping_ && storage_ == nullptr && !allocationFailed_) {
    // Without the room the join only reads groups again, as it would anyway.
    storage_ = static_cast<char*>(std::malloc(kCapacity));
    // Remembered, so that later groups don't try the allocation again.
    allocationFailed_ = storage_ == nullptr;
  }
  if (storage_ == nullptr) keeping_ = false;
}

void GroupReplay::keep(const LineFields& line, std::uint64_t lineNumber, std::int64_t end,
                       bool joined, const platform::InputStream& stream) {
  if (!keeping_ || (used_ != 0 && lineNumber == endLine_)) return;
  // A line of more fields than the room holds is never kept (nor its size counted).
  bool fits = line.count() <= kCapacity / sizeof(FieldSpan) &&
              Entry::bytes(line.count()) <= kCapacity - used_;
  if (lineNumber != endLine_ + 1 || stream.bufferChanges() != bufferChanges_ || !fits) {
    keeping_ = false;
    return;
  }
  std::size_t bytes = Entry::bytes(line.count());
  auto* entry = reinterpret_cast<Entry*>(storage_ + used_);
  entry->end = end;
  entry->state = line.state();
  entry->count = line.count();
  entry->joined = joined;
  auto* fields = reinterpret_cast<FieldSpan*>(entry + 1);
  for (std::uint32_t i = 0; i < line.count(); ++i) fields[i] = line[i];
  used_ += bytes;
  end_ = end;
  endLine_ = lineNumber;
}

bool GroupReplay::canReplayFrom(std::int64_t position,
                                const platform::InputStream& stream) const {
  // keeping_ is not asked, as entries made before keeping stopped still count.
  return storage_ != nullptr && used_ > 0 && position == start_ &&
         stream.bufferChanges() == bufferChanges_;
}
