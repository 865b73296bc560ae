// cprose: writes the text of the comments and string literals of the C source on
// standard input to standard output, everything else blanked. Arguments are ignored.
#include <new>

#include "filters/c_machine.h"
#include "filters/frame.h"
#include "platform/descriptor.h"

int main() {
  filters::CMachine machine;
  try {
    return filters::runFilter("cprose", 0, 1,
                              [&machine](const unsigned char* in, std::size_t size,
                                         unsigned char* out) {
                                return filters::filterCBlock(machine, in, size, out);
                              });
  } catch (const std::bad_alloc&) {
    // Whatever was filtered is written already; the run ends with the message.
    static const char kMessage[] = "cprose:  out of memory!\n";
    platform::writeAll(2, kMessage, sizeof kMessage - 1);
    return 1;
  }
}
