// matchup's argument scan over any argument list (the input's NUL bytes separate the
// arguments): it must end in a run, a usage error or out of memory, with settings that
// make sense. Then the whole program runs on the same options, with the last two
// arguments naming two small files: a list that scans must join and end with status 0,
// or with status 1 and only the order message when its options read a file as out of
// order; any other must end with status 1, never a crash. Every run closes every file it
// opened.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "join/command_line.h"
#include "join/matchup.h"

namespace {

std::string file1Path, file2Path;
int nullFd = -1;
int errFd = -1;  // standard error of the runs, read back after each

// Whether `text` is nothing but lines of the message for a file out of order.
bool onlyOrderMessages(const std::string& text) {
  const std::string head = "matchup:  file ";
  const std::string middle = " is not sorted on its join field: line ";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, head.size(), head) != 0 || line.find(middle) == std::string::npos) {
      return false;
    }
    at = end + 1;
  }
  return !text.empty();
}

std::string readBack(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

int lowestFreeDescriptor() {
  const int fd = ::dup(nullFd);
  ::close(fd);
  return fd;
}

// Scans `args` (argv[0] first) and checks what it gives.
ScanResult checkScan(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  JoinSettings settings;
  const ScanResult result = scanArguments(argc, argv.data(), &settings);
  FUZZ_CHECK(result == ScanResult::OK || result == ScanResult::USAGE_ERROR ||
             result == ScanResult::OUT_OF_MEMORY);
  if (result != ScanResult::OK) return result;
  FUZZ_CHECK(argc >= 3);
  FUZZ_CHECK(settings.fileName[0] == argv[argc - 2]);
  FUZZ_CHECK(settings.fileName[1] == argv[argc - 1]);
  FUZZ_CHECK(settings.delimiterSet != nullptr && settings.emptyFiller != nullptr);
  FUZZ_CHECK(settings.keyOrder == KeyOrder::UNSIGNED || settings.keyOrder == KeyOrder::SIGNED);
  for (std::int32_t field : settings.joinField) FUZZ_CHECK(field >= -1);
  FUZZ_CHECK(settings.outputListCount >= 0);
  FUZZ_CHECK(settings.outputListCount == 0 || settings.outputList != nullptr);
  for (int i = 0; i < settings.outputListCount; ++i) {
    const OutputListEntry& entry = settings.outputList[i];
    FUZZ_CHECK(entry.fileNumber == 1 || entry.fileNumber == 2);
    FUZZ_CHECK(entry.fieldIndex >= -1);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/matchup-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  const std::string dir = pattern;
  file1Path = dir + "/f1";
  file2Path = dir + "/f2";
  const std::string text1 = "a 1 p\na 2 q\n\nb,3,,r\nc\t4\n\x80 5\n";
  const std::string text2 = "a x\na y\nb,z\nc 6 7 8\n\x80 9\nd";
  for (const auto& [path, text] : {std::pair{file1Path, text1}, std::pair{file2Path, text2}}) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::abort();
    }
    ::close(fd);
  }
  nullFd = ::open("/dev/null", O_RDWR);
  errFd = ::open((dir + "/err").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (nullFd < 0 || errFd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"matchup"};
  std::string text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= text.size() && args.size() < 40;) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (size == 0) args.pop_back();  // no input, no arguments
  checkScan(args);

  // The same list with the two names where the files stand.
  if (args.size() < 3) return 0;
  args[args.size() - 2] = file1Path;
  args[args.size() - 1] = file2Path;
  const ScanResult scan = checkScan(args);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The joined lines go nowhere; standard error is kept to be read back. The files it
  // opens are closed again, so the lowest free descriptor is the same after the run as
  // before it.
  if (::ftruncate(errFd, 0) != 0) std::abort();
  ::lseek(errFd, 0, SEEK_SET);
  const int freeBefore = lowestFreeDescriptor();
  const int status = runMatchup(static_cast<int>(args.size()), argv.data(),
                                MatchupStreams{nullFd, nullFd, errFd});
  FUZZ_CHECK(lowestFreeDescriptor() == freeBefore);
  if (scan == ScanResult::OK) {
    const std::string err = readBack(errFd);
    FUZZ_CHECK(status == 0 ? err.empty() : status == 1 && onlyOrderMessages(err));
  } else {
    FUZZ_CHECK(status == 1);
  }
  return 0;
}
