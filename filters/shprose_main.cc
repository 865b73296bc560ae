// shprose: writes the text of the comments and strings of the shell script on standard
// input to standard output, everything else blanked. Arguments are ignored.
#include <new>

#include "filters/frame.h"
#include "filters/sh_machine.h"
#include "platform/descriptor.h"

int main() {
  filters::ShMachine machine;
  try {
    return filters::runFilter("shprose", 0, 1,
                              [&machine](const unsigned char* in, std::size_t size,
                                         unsigned char* out) {
                                return filters::filterShBlock(machine, in, size, out);
                              });
  } catch (const std::bad_alloc&) {
    // Whatever was filtered is written already; the run ends with the message.
    static const char kMessage[] = "shprose:  out of memory!\n";
    platform::writeAll(2, kMessage, sizeof kMessage - 1);
    return 1;
  }
}
