// Both filter machines, block by block in pieces of sizes the input chooses, against
// their plain per-character reference models, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/filters/block_harness.h"
#include "tests/models/reference_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  // Up to three piece sizes, used in turn; none means the whole input at once.
  std::vector<std::size_t> pieces;
  const std::size_t sizes[] = {1, 2, 3, 5, 15, 16, 17, 31, 33, 64, 4096};
  for (int count = input.takeByte() % 4; count > 0; --count) pieces.push_back(input.pick(sizes));
  const std::string text = input.takeRest();
  FUZZ_CHECK(fastCprose(text, pieces) == referenceCprose(text));
  FUZZ_CHECK(fastShprose(text, pieces) == referenceShprose(text));
  return 0;
}
