#include "join/matchup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fields/fields.h"
#include "join/command_line.h"
#include "join/merge_join.h"
#include "join/messages.h"
#include "join/output_list.h"
#include "platform/console.h"
#include "platform/input_stream.h"
#include "platform/output_stream.h"

namespace {

// Opens one input file, reporting a failure with the system error line for its name.
int openInput(const char* name, bool standardInputAllowed) {
  if (standardInputAllowed && std::strcmp(name, "-") == 0) {
    // A closed standard input is a read failure of "-", and must be found before file 2
    // is opened, which would otherwise get descriptor 0 and be joined as file 1.
    struct stat info;
    if (::fstat(STDIN_FILENO, &info) != 0) {
      printSystemError(name, errno);
      return -1;
    }
    return STDIN_FILENO;
  }
  int fd = platform::openForReading(name);
  if (fd < 0) printSystemError(name, errno);
  return fd;
}

}  // namespace

int runMatchup(int argc, char* const* argv) {
  JoinSettings settings;
  switch (scanArguments(argc, argv, &settings)) {
    case ScanResult::OK:
      break;
    case ScanResult::USAGE_ERROR:
      printUsage();
      return 1;
    case ScanResult::OUT_OF_MEMORY:
      printOutOfMemory();
      return 1;
  }
  // Both files are tried, so that both failures are reported.
  int fd1 = openInput(settings.fileName[0], true);
  int fd2 = openInput(settings.fileName[1], false);
  if (fd1 < 0 || fd2 < 0) return 1;

  computeSplitLimits(&settings);
  settings.fieldFlags |= FIELD_NO_SHRINK;
  fieldLineIncrement = 16384;

  platform::InputStream file1(fd1, platform::kTextFileMode);
  platform::InputStream file2(fd2, platform::kTextFileMode);
  platform::OutputStream out(STDOUT_FILENO, platform::isConsole(STDOUT_FILENO),
                             platform::kTextFileMode);
  JoinResult result = mergeJoin(settings, &file1, &file2, &out);
  // What was joined before a failure is written out before the message.
  bool flushed = out.flush();
  switch (result.outcome) {
    case JoinOutcome::COMPLETE:
      break;
    case JoinOutcome::CANT_SEEK:
      printCantSeek(result.error);
      return 1;
    case JoinOutcome::READ_FAILED:
      printSystemError(settings.fileName[result.file - 1], result.error);
      return 1;
    case JoinOutcome::OUT_OF_MEMORY:
      printOutOfMemory();
      return 1;
    case JoinOutcome::WRITE_FAILED:
      printCantWrite(result.error);
      return 1;
  }
  if (!flushed) {
    printCantWrite(out.error());
    return 1;
  }
  // The output stands as written; a file out of order may have lost pairs.
  int status = 0;
  for (int file = 0; file < 2; ++file) {
    if (result.unsortedLine[file] != 0) {
      printNotSorted(file + 1, result.unsortedLine[file]);
      status = 1;
    }
  }
  return status;
}
