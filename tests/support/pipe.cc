/*
 * Wraps the system's pipe call, turning its zero into true.
 */
#include "tests/support/pipe.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

bool openPipe(int ends[2]) {
#ifdef _WIN32
  // Text mode would translate line ends.
  return ::_pipe(ends, 4096, _O_BINARY) == 0;
#else
  return ::pipe(ends) == 0;
#endif
}
