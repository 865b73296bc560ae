// A pipe for tests, made the same way on every system: bytes pass unchanged.
#ifndef TESTS_SUPPORT_PIPE_H_
#define TESTS_SUPPORT_PIPE_H_

// Opens a pipe: `ends[0]` reads what is written to `ends[1]`. Returns false when no
// pipe could be had. The caller closes both ends.
bool openPipe(int ends[2]);

#endif  // TESTS_SUPPORT_PIPE_H_
