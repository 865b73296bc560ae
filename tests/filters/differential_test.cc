// The block machines against the reference models over random inputs, fed in random
// pieces, and the properties every output must have whatever the input.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/filters/block_harness.h"
#include "tests/models/reference_filters.h"

namespace {

// Random text biased toward the bytes that steer either machine, with the end marker
// now and then, and sometimes long plain runs so that the 16-byte inner loop stops at
// every offset.
std::string randomSource(std::mt19937& random) {
  static const std::string kSteering = "/*'\"\\\n\r#$";
  static const std::string kPlain = "ab ;{}`\t\xff\x80\x01";
  std::string text;
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, 400)(random);
  std::uniform_int_distribution<int> pick(0, 99);
  while (text.size() < length) {
    int roll = pick(random);
    if (roll < 45) {
      text += kSteering[random() % kSteering.size()];
    } else if (roll < 90) {
      text += kPlain[random() % kPlain.size()];
    } else if (roll < 99) {
      text.append(random() % 70, kPlain[random() % kPlain.size()]);
    } else if (random() % 4 == 0) {
      text += '\x1a';
    }
  }
  return text;
}

std::vector<std::size_t> randomPieces(std::mt19937& random) {
  std::vector<std::size_t> pieces(1 + random() % 4);
  for (std::size_t& size : pieces) size = 1 + random() % (random() % 2 ? 5 : 100);
  return pieces;
}

TEST(Differential, BlockMachinesAgreeWithReference) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 4000; ++round) {
    std::string input = randomSource(random);
    std::vector<std::size_t> pieces = randomPieces(random);
    ASSERT_EQ(fastCprose(input, pieces), referenceCprose(input)) << "round " << round;
    ASSERT_EQ(fastShprose(input, pieces), referenceShprose(input)) << "round " << round;
    ASSERT_EQ(fastCprose(input), referenceCprose(input)) << "round " << round;
    ASSERT_EQ(fastShprose(input), referenceShprose(input)) << "round " << round;
  }
}

// Each output byte is the input byte at the same offset or a blank, so every kept LF
// and CR stands where it stood; the output is as long as the input before the first
// byte 26, less a star that cprose held back at the very end.
void expectAlignedWithInput(const std::string& input, const std::string& output,
                            bool mayHoldStar) {
  std::string read = input.substr(0, input.find('\x1a'));
  if (mayHoldStar && output.size() + 1 == read.size()) {
    EXPECT_EQ(read.back(), '*');
  } else {
    ASSERT_EQ(output.size(), read.size());
  }
  for (std::size_t i = 0; i < output.size(); ++i) {
    ASSERT_TRUE(output[i] == read[i] || output[i] == ' ') << "offset " << i;
  }
}

TEST(Properties, OutputLinesUpWithInput) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    std::string input = randomSource(random);
    expectAlignedWithInput(input, fastCprose(input, randomPieces(random)), true);
    expectAlignedWithInput(input, fastShprose(input, randomPieces(random)), false);
  }
}

TEST(Properties, TextWithoutSteeringBytesIsBlankedButForLineBreaks) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::string input;
    std::string expected;
    for (std::size_t i = random() % 300; i > 0; --i) {
      char c = "x \t\n\r\xff"[random() % 6];
      input += c;
      expected += (c == '\n' || c == '\r') ? c : ' ';
    }
    EXPECT_EQ(fastCprose(input, randomPieces(random)), expected);
    EXPECT_EQ(fastShprose(input, randomPieces(random)), expected);
  }
}

}  // namespace
