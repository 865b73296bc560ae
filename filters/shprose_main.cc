// shprose: writes the text of the comments and strings of the shell script on standard
// input to standard output, everything else blanked. Arguments are ignored.
#include "filters/frame.h"
#include "filters/sh_machine.h"

int main() {
  filters::ShMachine machine;
  return filters::runFilter(
      "shprose", 0, 1,
      [&machine](const unsigned char* in, std::size_t size, unsigned char* out) {
        return filters::filterShBlock(machine, in, size, out);
      });
}
