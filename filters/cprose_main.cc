// cprose: writes the text of the comments and string literals of the C source on
// standard input to standard output, everything else blanked. Arguments are ignored.
#include "filters/c_machine.h"
#include "filters/frame.h"

int main() {
  filters::CMachine machine;
  return filters::runFilter(
      "cprose", 0, 1,
      [&machine](const unsigned char* in, std::size_t size, unsigned char* out) {
        return filters::filterCBlock(machine, in, size, out);
      });
}
