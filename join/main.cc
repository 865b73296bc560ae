// matchup: joins two text files sorted on a key field.
#include "join/matchup.h"
#ifdef _WIN32
#include "join/typed_arguments.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Windows passes the command line as typed; the shell's work of splitting and
  // expanding it is done here.
  if (!takeTypedArguments(&argc, &argv)) return 1;
#endif
  return runMatchup(argc, argv);
}
