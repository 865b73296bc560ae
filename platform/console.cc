#include "platform/console.h"

#include <unistd.h>

#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace platform {

bool isConsole(int fd) { return ::isatty(fd) != 0; }

void setBinaryMode(int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#else
  (void)fd;
#endif
}

const char* describeError(int error) { return std::strerror(error); }

}  // namespace platform
