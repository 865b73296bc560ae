// The arguments a user means by a command line, built from its raw text where the
// system hands a program the text as typed (Windows) rather than words from a shell:
// words at white space, apostrophes and quotes grouping, response files and wildcards.
// The rules are pure; reading a response file and listing a directory go through
// CommandFiles, so that they can be tested anywhere. Nothing here prints.
#ifndef PLATFORM_COMMAND_TAIL_H_
#define PLATFORM_COMMAND_TAIL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// At most this many bytes of response files are read, and of words made, for one
// command line (64 MiB); more is an argument list too long (E2BIG).
inline constexpr std::size_t kCommandTextLimit = std::size_t{64} << 20;

struct DirectoryEntry {
  std::string name;
  bool hidden = false;  // hidden from listings by the system: no wildcard matches it
};

enum class ReadOutcome {
  READ,        // the file's bytes are in the text
  UNREADABLE,  // no file of that name can be opened for reading (or it is a directory)
  TOO_LARGE,   // the file holds more bytes than the limit
  FAILED,      // the file was opened but a read failed; the error tells why
};

// The file-system access that the rules need.
class CommandFiles {
 public:
  virtual ~CommandFiles() = default;
  // Reads the whole file `name` into `text` when it holds at most `limit` bytes. On
  // FAILED, `*error` is the errno value of the failure.
  virtual ReadOutcome readFile(const std::string& name, std::size_t limit,
                               std::string* text, int* error) = 0;
  // Lists the names in `directory`, given as written before a file name ("" for the
  // current directory, "sub/", "c:"); "." and ".." may be among them. Returns false
  // when the directory cannot be listed whole.
  virtual bool listDirectory(const std::string& directory,
                             std::vector<DirectoryEntry>* entries) = 0;
  // True where the system takes names without regard to the case of ASCII letters.
  virtual bool namesIgnoreCase() const = 0;
};

// Splits `tail`, a command line without its program name, into `words`, appended:
// - words end at white space (blank, tab, line break, vertical tab, form feed, NUL);
// - '...' and "..." group what they hold, white space and the other quote included,
//   and are removed; groups and plain text side by side make one word; a quote left
//   open runs to the end of the text; "" is an empty word;
// - a word beginning with an @ outside quotes names a response file: when that file
//   can be read, its words (split by the same rules, carriage returns dropped, NUL
//   bytes read as blanks, ended at a byte 26) stand in its place, and an empty file
//   gives none; a word of a response file that begins with @ is taken as it stands,
//   so files never nest. A name that no readable file has leaves the word as it
//   stands; wildcards in such a word are not expanded;
// - a word with *, ? or [...] outside quotes in its last part (after the last / or \,
//   or after a drive's colon) is replaced by the names in its directory that the part
//   matches, in byte order, each behind the directory as written; "." and "..", and
//   names the system hides, never match. A word that matches nothing stays as it is.
//   Quoted wildcard characters match only themselves. A last part over 32 KiB, longer
//   than any command line, is no pattern.
// Returns 0, or an errno value with `*failedWord` the word at which it stopped:
// E2BIG when the response files read and the words made exceed kCommandTextLimit,
// the error of a response file whose read failed, or ENOMEM.
int splitCommandTail(std::string_view tail, CommandFiles& files,
                     std::vector<std::string>* words, std::string* failedWord);

// The part of a whole command line after the program's name, which runs to the next
// quote when it begins with one, else to the first blank or tab.
std::string_view commandTail(std::string_view commandLine);

}  // namespace platform

#endif  // PLATFORM_COMMAND_TAIL_H_
