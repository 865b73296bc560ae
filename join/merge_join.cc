#include "join/merge_join.h"

#include <cerrno>

#include "join/output_list.h"

namespace {

class Joiner {
 public:
  Joiner(const JoinSettings& settings, platform::InputStream* file1,
         platform::InputStream* file2, platform::OutputStream* out)
      : settings_(settings), stream_{file1, file2}, out_(out) {}

  JoinResult run();

 private:
  // Replaces the current record of file `file` (0 or 1) with the next one, null at the
  // end. Returns false, with the outcome set, when the read failed.
  bool advance(int file);
  bool hasKey(int file) const {
    std::int32_t index = settings_.joinField[file];
    return record_[file] && index >= 0 &&
           static_cast<std::uint32_t>(index) < record_[file]->count;
  }
  const char* key(int file) const {
    return record_[file]->fields[settings_.joinField[file]];
  }
  int order() const;
  void writeUnpaired(int file);
  bool fail(JoinOutcome outcome, int error, int file = 0) {
    result_ = {outcome, error, file};
    return false;
  }
  // Ends the run at the first write failure seen.
  bool written() {
    return !out_->failed() || fail(JoinOutcome::WRITE_FAILED, out_->error());
  }

  const JoinSettings& settings_;
  platform::InputStream* stream_[2];
  platform::OutputStream* out_;
  FieldRecordPtr record_[2];
  JoinResult result_{JoinOutcome::COMPLETE, 0, 0};
};

bool Joiner::advance(int file) {
  record_[file].reset();
  errno = 0;
  record_[file].reset(readFields(stream_[file], settings_.delimiterSet,
                                 settings_.fieldFlags, settings_.splitLimit[file]));
  if (record_[file] || errno == 0) return true;
  if (stream_[file]->failed()) {
    return fail(JoinOutcome::READ_FAILED, stream_[file]->error(), file + 1);
  }
  return fail(JoinOutcome::OUT_OF_MEMORY, errno);
}

int Joiner::order() const {
  if (!record_[0]) return 1;
  if (!record_[1]) return -1;
  // A file-2 line without its join field goes first, whatever file 1 holds.
  if (!hasKey(1)) return 1;
  if (!hasKey(0)) return -1;
  return settings_.keyCompare(key(0), key(1));
}

void Joiner::writeUnpaired(int file) {
  if (settings_.outputList != nullptr) {
    printOutputList(settings_, file == 0 ? record_[0].get() : nullptr,
                    file == 1 ? record_[1].get() : nullptr, out_);
  } else {
    writeFields(out_, record_[file].get(), settings_.separator());
  }
}

JoinResult Joiner::run() {
  if (!advance(0)) return result_;
  std::int64_t groupStart;
  if (!stream_[1]->tell(&groupStart)) return {JoinOutcome::CANT_SEEK, errno, 2};
  if (!advance(1)) return result_;
  // The number of lines from groupStart on that were joined and lie ahead again after
  // a return to groupStart; they are passed over silently.
  long long skipCount = 0;
  // Set by each return to groupStart. The first join made from there restarts
  // skipCount, so that a file-1 line without a key between two lines of a group's key
  // cannot make the count outgrow the group and swallow later lines.
  bool returnedToGroup = false;

  while (record_[0] || record_[1]) {
    for (const FieldRecordPtr& record : record_) {
      if (record && record->count >= fieldSlotIncrement) {
        fieldSlotIncrement = record->count == UINT32_MAX ? UINT32_MAX : record->count + 1;
      }
    }
    int sign = order();
    if (sign < 0) {
      if (settings_.printUnpaired[0]) writeUnpaired(0);
      if (!written() || !advance(0)) return result_;
    } else if (sign > 0) {
      if (skipCount > 0) {
        --skipCount;
      } else if (settings_.printUnpaired[1]) {
        writeUnpaired(1);
        if (!written()) return result_;
      }
      record_[1].reset();
      if (!stream_[1]->tell(&groupStart)) return {JoinOutcome::CANT_SEEK, errno, 2};
      if (!advance(1)) return result_;
    } else {
      if (returnedToGroup) {
        skipCount = 0;
        returnedToGroup = false;
      }
      if (settings_.outputList != nullptr) {
        printOutputList(settings_, record_[0].get(), record_[1].get(), out_);
      } else {
        writeJoinedLine(settings_, *record_[0], *record_[1], out_);
      }
      ++skipCount;
      std::int64_t afterGroup;
      if (!stream_[1]->tell(&afterGroup)) return {JoinOutcome::CANT_SEEK, errno, 2};
      if (!written() || !advance(1)) return result_;
      if (hasKey(1) && settings_.keyCompare(key(0), key(1)) == 0) continue;
      // The group has ended for this file-1 line. The line just joined still holds the
      // group's key while the next file-1 line is read.
      FieldRecordPtr joined = std::move(record_[0]);
      if (!advance(0)) return result_;
      if (!record_[0] ||
          (hasKey(0) && settings_.keyCompare(joined->fields[settings_.joinField[0]],
                                             key(0)) < 0)) {
        // The next file-1 line sorts after the group (or there is none), so going back
        // would only pass the group's lines over again: go on from the line after it.
        skipCount = 0;
        groupStart = afterGroup;
        continue;
      }
      // Go back to the group's first line for the next file-1 line.
      record_[1].reset();
      if (!stream_[1]->seek(groupStart)) return {JoinOutcome::CANT_SEEK, errno, 2};
      if (!advance(1)) return result_;
      returnedToGroup = true;
    }
  }
  return result_;
}

}  // namespace

JoinResult mergeJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out) {
  return Joiner(settings, file1, file2, out).run();
}

void writeJoinedLine(const JoinSettings& settings, const FieldRecord& record1,
                     const FieldRecord& record2, platform::OutputStream* out) {
  const char separator = settings.separator();
  // The key is written as it is, even when empty.
  out->write(record1.fields[settings.joinField[0]]);
  const FieldRecord* records[2] = {&record1, &record2};
  for (int file = 0; file < 2; ++file) {
    const FieldRecord& record = *records[file];
    const std::uint32_t join = static_cast<std::uint32_t>(settings.joinField[file]);
    for (std::uint32_t i = 0; i < record.count; ++i) {
      if (i == join) continue;
      out->put(separator);
      const char* text = record.fields[i];
      out->write(*text != '\0' ? text : settings.emptyFiller);
    }
  }
  out->endLine();
}
