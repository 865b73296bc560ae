// matchup: joins two text files sorted on a key field.
#include <new>

#include "join/matchup.h"
#include "join/messages.h"
#ifdef _WIN32
#include "join/typed_arguments.h"
#endif

int main(int argc, char** argv) {
  const MatchupStreams streams{};
  try {
#ifdef _WIN32
    // Windows passes the command line as typed; the shell's work of splitting and
    // expanding it is done here.
    if (!takeTypedArguments(&argc, &argv, streams.error)) return 1;
#endif
    return runMatchup(argc, argv, streams);
  } catch (const std::bad_alloc&) {
    // Only the text of a message is put together on the heap, after what was joined
    // has been written; with no memory left for it, this one has to do.
    printOutOfMemory(streams.error);
    return 1;
  }
}
