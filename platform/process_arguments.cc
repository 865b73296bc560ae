// Windows: the command line as typed, split and expanded by the rules of
// command_tail.h, with response files read and directories listed by the system.
#include "platform/process_arguments.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <new>
#include <string_view>
#include <utility>

#include "platform/command_tail.h"
#include "platform/input_stream.h"

namespace platform {

namespace {

// The code page in which the narrow file functions (and so the C runtime's _open)
// take names.
UINT fileCodePage() { return ::AreFileApisANSI() ? ::GetACP() : ::GetOEMCP(); }

// `text` in `codePage`. No character is replaced by a look-alike (a full-width quote
// by a quote, say), which would change how the line splits; one the code page lacks
// becomes '|', which no file name holds, so that it can neither group, split, match
// as a wildcard nor open some other file. `*lossless` tells whether that happened.
std::string toNarrow(std::wstring_view text, UINT codePage, bool* lossless = nullptr) {
  if (lossless != nullptr) *lossless = true;
  if (text.empty() || text.size() > INT_MAX / 4) return std::string();
  int length = static_cast<int>(text.size());
  // UTF-8 can hold every character and takes neither the flag nor a stand-in.
  bool utf8 = codePage == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* standIn = utf8 ? nullptr : "|";
  BOOL replaced = FALSE;
  BOOL* replacedOut = utf8 ? nullptr : &replaced;
  int size = ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0,
                                   standIn, replacedOut);
  if (size <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), size,
                        standIn, replacedOut);
  if (lossless != nullptr) *lossless = !replaced;
  return narrow;
}

std::wstring toWide(const std::string& text, UINT codePage) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  int length = static_cast<int>(text.size());
  int size = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
  return wide;
}

class WindowsFiles : public CommandFiles {
 public:
  explicit WindowsFiles(UINT codePage) : codePage_(codePage) {}

  // The file is opened as matchup opens its inputs, so a response file is found
  // wherever a file of the same name would be.
  ReadOutcome readFile(const std::string& name, std::size_t limit, std::string* text,
                       int* error) override {
    int fd = openForReading(name.c_str());
    if (fd < 0) return ReadOutcome::UNREADABLE;
    ReadOutcome outcome = ReadOutcome::READ;
    char chunk[65536];
    for (;;) {
      int got = ::_read(fd, chunk, sizeof chunk);
      if (got < 0) {
        *error = errno;
        outcome = ReadOutcome::FAILED;
        break;
      }
      if (got == 0) break;
      if (static_cast<std::size_t>(got) > limit - text->size()) {
        outcome = ReadOutcome::TOO_LARGE;
        break;
      }
      text->append(chunk, static_cast<std::size_t>(got));
    }
    ::_close(fd);
    return outcome;
  }

  bool listDirectory(const std::string& directory,
                     std::vector<DirectoryEntry>* entries) override {
    std::wstring wide = toWide(directory, codePage_);
    if (wide.empty() && !directory.empty()) return false;
    std::wstring pattern = wide + L"*";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
      bool lossless;
      DirectoryEntry entry;
      entry.name = toNarrow(found.cFileName, codePage_, &lossless);
      // A name the code page cannot hold cannot be opened by it; its short form can.
      if (!lossless && found.cAlternateFileName[0] != L'\0') {
        entry.name = toNarrow(found.cAlternateFileName, codePage_);
      }
      entry.hidden =
          (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
      entries->push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return complete;
  }

  bool namesIgnoreCase() const override { return true; }

 private:
  UINT codePage_;
};

}  // namespace

int readProcessArguments(const char* programName, std::vector<std::string>* arguments,
                         std::string* failedWord) {
  UINT codePage = fileCodePage();
  try {
    arguments->assign(1, programName);
    // The whole line is converted before it is split: every byte that groups, splits
    // or matches is then one the user typed.
    std::string line = toNarrow(::GetCommandLineW(), codePage);
    WindowsFiles files(codePage);
    return splitCommandTail(commandTail(line), files, arguments, failedWord);
  } catch (const std::bad_alloc&) {
    failedWord->clear();
    return ENOMEM;
  }
}

}  // namespace platform
