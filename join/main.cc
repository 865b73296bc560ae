// matchup: joins two text files sorted on a key field.
#include <new>

#include "join/matchup.h"
#include "join/messages.h"

int main(int argc, char** argv) {
  try {
    return runMatchup(argc, argv);
  } catch (const std::bad_alloc&) {
    // Only the text of a message is put together on the heap, after what was joined
    // has been written; with no memory left for it, this one has to do.
    printOutOfMemory();
    return 1;
  }
}
