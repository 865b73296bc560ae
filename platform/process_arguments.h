// The argument list of this process as its user typed it, where the system hands a
// program the raw text of its command line (Windows) instead of a shell's words.
#ifndef PLATFORM_PROCESS_ARGUMENTS_H_
#define PLATFORM_PROCESS_ARGUMENTS_H_

#include <string>
#include <vector>

namespace platform {

// Sets `arguments` to `programName` followed by the words of the process's command
// line after its program name, built by the rules of splitCommandTail (command_tail.h)
// with names in the code page in which the C runtime's file functions take them, so
// that a name typed, read from a response file or matched by a wildcard opens the
// file it names. Returns 0, or an errno value with `*failedWord` the word at which it
// stopped (none for ENOMEM).
int readProcessArguments(const char* programName, std::vector<std::string>* arguments,
                         std::string* failedWord);

}  // namespace platform

#endif  // PLATFORM_PROCESS_ARGUMENTS_H_
