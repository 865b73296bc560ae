// Drives the block machines the way the frame does (the input cut at its first byte 26)
// but in pieces of chosen sizes, each in a buffer of its own exact size, so that a
// machine that reads or writes past its buffers trips the address sanitizer.
#ifndef TESTS_FILTERS_BLOCK_HARNESS_H_
#define TESTS_FILTERS_BLOCK_HARNESS_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filters/c_machine.h"
#include "filters/sh_machine.h"

// Feeds `input` up to its first byte 26 to `filterBlock` in pieces of the sizes in
// `pieces`, used in turn and over again; no pieces means one piece for all of it.
template <typename FilterBlock>
std::string filterInPieces(std::string_view input, const std::vector<std::size_t>& pieces,
                           FilterBlock filterBlock) {
  input = input.substr(0, input.find('\x1a'));
  std::string output;
  std::size_t next = 0;
  for (std::size_t done = 0; done < input.size(); ++next) {
    std::size_t size = pieces.empty() ? input.size() : pieces[next % pieces.size()];
    if (size > input.size() - done) size = input.size() - done;
    std::vector<unsigned char> in(input.begin() + done, input.begin() + done + size);
    std::vector<unsigned char> out(size + 1);
    std::size_t written = filterBlock(in.data(), size, out.data());
    output.append(reinterpret_cast<const char*>(out.data()), written);
    done += size;
  }
  return output;
}

inline std::string fastCprose(std::string_view input,
                              const std::vector<std::size_t>& pieces = {}) {
  filters::CMachine machine;
  return filterInPieces(input, pieces, [&machine](auto in, auto size, auto out) {
    return filters::filterCBlock(machine, in, size, out);
  });
}

inline std::string fastShprose(std::string_view input,
                               const std::vector<std::size_t>& pieces = {}) {
  filters::ShMachine machine;
  return filterInPieces(input, pieces, [&machine](auto in, auto size, auto out) {
    return filters::filterShBlock(machine, in, size, out);
  });
}

#endif  // TESTS_FILTERS_BLOCK_HARNESS_H_
