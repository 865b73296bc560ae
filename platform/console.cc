#include "platform/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

// The console is what answers the console-mode query; a file, a pipe, the null device
// or a serial line does not, though the C runtime calls some of them terminals.
bool isConsole(int fd) {
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void setBinaryMode(int fd) { ::_setmode(fd, _O_BINARY); }

#else

bool isConsole(int fd) { return ::isatty(fd) != 0; }

void setBinaryMode(int) {}

#endif

}  // namespace platform
