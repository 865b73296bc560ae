#include "join/matchup.h"

#include <cerrno>
#include <cstring>

#include "join/command_line.h"
#include "join/merge_join.h"
#include "join/messages.h"
#include "join/output_list.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

namespace {

// One input file of the run: the run's standard input for file 1 named "-", else the
// file of that name, opened here and closed at the end of the run.
class InputFile {
 public:
  // Opens the file, writing the system error line for its name when that fails.
  InputFile(const char* name, bool standardInputAllowed, const MatchupStreams& streams) {
    if (standardInputAllowed && std::strcmp(name, "-") == 0) {
      // A closed standard input is a read failure of "-", and must be found before file
      // 2 is opened, which would otherwise get its descriptor and be joined as file 1.
      if (int error = platform::checkOpen(streams.input); error != 0) {
        printSystemError(streams.error, name, error);
        return;
      }
      fd_ = streams.input;
      return;
    }
    fd_ = platform::openForReading(name);
    if (fd_ < 0) {
      printSystemError(streams.error, name, errno);
      return;
    }
    owned_ = true;
  }
  ~InputFile() {
    if (owned_) platform::closeDescriptor(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace

int runMatchup(int argc, char* const* argv, const MatchupStreams& streams) {
  JoinSettings settings;
  switch (scanArguments(argc, argv, &settings)) {
    case ScanResult::OK:
      break;
    case ScanResult::USAGE_ERROR:
      printUsage(streams.error);
      return 1;
    case ScanResult::OUT_OF_MEMORY:
      printOutOfMemory(streams.error);
      return 1;
  }
  // Both files are tried, so that both failures are reported.
  InputFile input1(settings.fileName[0], true, streams);
  InputFile input2(settings.fileName[1], false, streams);
  if (!input1.isOpen() || !input2.isOpen()) return 1;

  computeSplitLimits(&settings);

  platform::InputStream file1(input1.fd(), platform::kTextFileMode);
  platform::InputStream file2(input2.fd(), platform::kTextFileMode);
  platform::OutputStream out(streams.output, platform::isConsole(streams.output),
                             platform::kTextFileMode);
  JoinResult result = mergeJoin(settings, &file1, &file2, &out);
  // What was joined before a failure is written out before the message.
  bool flushed = out.flush();
  switch (result.outcome) {
    case JoinOutcome::COMPLETE:
      break;
    case JoinOutcome::CANT_SEEK:
      printCantSeek(streams.error, result.error);
      return 1;
    case JoinOutcome::READ_FAILED:
      // A stream whose buffer could not be allocated reports it as a read failure.
      if (result.error == ENOMEM) {
        printOutOfMemory(streams.error);
      } else {
        printSystemError(streams.error, settings.fileName[result.file - 1], result.error);
      }
      return 1;
    case JoinOutcome::OUT_OF_MEMORY:
      printOutOfMemory(streams.error);
      return 1;
    case JoinOutcome::WRITE_FAILED:
      printCantWrite(streams.error, result.error);
      return 1;
  }
  if (!flushed) {
    printCantWrite(streams.error, out.error());
    return 1;
  }
  // The output stands as written; a file out of order may have lost pairs.
  int status = 0;
  for (int file = 0; file < 2; ++file) {
    if (result.unsortedLine[file] != 0) {
      printNotSorted(streams.error, file + 1, result.unsortedLine[file]);
      status = 1;
    }
  }
  return status;
}
