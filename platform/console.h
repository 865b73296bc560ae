// The platform's console test and mode switch. On POSIX systems streams do not
// translate line ends, so switching to binary mode has nothing to do.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

namespace platform {

// True when `fd` is an interactive terminal (the console).
bool isConsole(int fd);

// Makes `fd` pass every byte unchanged in both directions. Failure is not reported.
void setBinaryMode(int fd);

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
