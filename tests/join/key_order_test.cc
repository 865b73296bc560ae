// The key comparison of the join, eight bytes at a time, against the plain byte-by-byte
// order of the reference model, at every length where its steps change: below eight
// bytes, around one, two and three words, with one key a prefix of the other, long
// equal prefixes, and bytes on both sides of the signed order's turn.
#include "join/key_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/models/reference_join.h"

namespace {

int sign(int x) { return (x > 0) - (x < 0); }

// compareKeys on copies of the keys in blocks of exactly their sizes, so that a read
// past a key's end shows under AddressSanitizer.
int compareCopies(const std::string& a, const std::string& b, KeyOrder order) {
  std::unique_ptr<char[]> x(new char[a.size()]);
  std::unique_ptr<char[]> y(new char[b.size()]);
  if (!a.empty()) std::memcpy(x.get(), a.data(), a.size());
  if (!b.empty()) std::memcpy(y.get(), b.data(), b.size());
  return sign(compareKeys(x.get(), a.size(), y.get(), b.size(), order));
}

struct KeyPair {
  std::string name;
  std::string a, b;
};

// The lengths at which the comparison takes another step: bytes one by one below
// eight, then one word and an overlapping last one, then words in a loop.
const std::size_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 24, 25};

// 25 bytes, none 0, with bytes of either sign in the parts that stay equal.
const std::string kBase =
    "k\x01\x80z\xffm\x7fq\x90x\x01\xfer\x80s\x02\xa0t\x7fu\x81v\x01wy";

// Pairs of bytes that order alike under both orders, and pairs that order apart.
const std::pair<char, char> kBytePairs[] = {
    {'\x01', '\x7f'}, {'\x7f', '\x80'}, {'\x01', '\xff'}, {'\x80', '\xff'}, {'a', 'b'}};

std::vector<KeyPair> keyPairs() {
  std::vector<KeyPair> pairs;
  for (std::size_t n : kLengths) {
    const std::string key = kBase.substr(0, n);
    const std::string at = std::to_string(n) + " bytes";
    pairs.push_back({at + ", equal", key, key});
    // One key a prefix of the other, by one byte or by many.
    for (char extra : {'x', '\x01', '\x80', '\xff'}) {
      pairs.push_back({at + ", one byte longer", key, key + extra});
    }
    pairs.push_back({at + ", a prefix of 25 bytes", key, kBase.substr(0, 25)});
    // The same length, one byte apart: first, last, and at the edges of the words.
    for (std::size_t p : {std::size_t{0}, n / 2, n - 1, std::size_t{7}, std::size_t{8},
                          std::size_t{15}, std::size_t{16}, std::size_t{23}}) {
      if (p >= n) continue;
      for (auto [low, high] : kBytePairs) {
        std::string a = key, b = key;
        a[p] = low;
        b[p] = high;
        pairs.push_back({at + ", apart at byte " + std::to_string(p), a, b});
        // The same difference in keys of other lengths: the bytes decide, not the
        // lengths.
        pairs.push_back(
            {at + " and 25, apart at byte " + std::to_string(p), a, b + kBase.substr(n)});
      }
    }
  }
  return pairs;
}

TEST(CompareKeys, AgreesWithTheByteByByteOrder) {
  for (const KeyPair& pair : keyPairs()) {
    for (bool signedBytes : {false, true}) {
      SCOPED_TRACE(pair.name + (signedBytes ? ", signed" : ", unsigned"));
      const KeyOrder order = signedBytes ? KeyOrder::SIGNED : KeyOrder::UNSIGNED;
      const int expected = sign(referenceCompare(pair.a, pair.b, signedBytes));
      EXPECT_EQ(compareCopies(pair.a, pair.b, order), expected);
      EXPECT_EQ(compareCopies(pair.b, pair.a, order), -expected);
    }
  }
}

// Rows whose order is written out, so that the model itself is held to it.
TEST(CompareKeys, KnownOrders) {
  struct Row {
    const char* name;
    std::string a, b;
    int unsignedSign, signedSign;
  };
  const Row rows[] = {
      {"both empty", "", "", 0, 0},
      {"empty before a byte of either sign", "", "\x80", -1, 1},
      {"a prefix before its extension", "a", "ab", -1, -1},
      {"a prefix before its extension by 0x01", "a", "a\x01", -1, -1},
      {"a prefix after its extension by a negative byte", "a", "a\x80", -1, 1},
      {"0x7f and 0x80", "\x7f", "\x80", -1, 1},
      {"0xff equal", "\xff", "\xff", 0, 0},
      {"nine bytes, the last apart", "abcdefgh\x01", "abcdefgh\xff", -1, 1},
      {"16 bytes and an extension by 0x80", "abcdefghijklmnop", "abcdefghijklmnop\x80",
       -1, 1},
      {"24 equal bytes and 0x01 against 0x7f", std::string(24, '\x90') + "\x01",
       std::string(24, '\x90') + "\x7f", -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compareCopies(row.a, row.b, KeyOrder::UNSIGNED), row.unsignedSign);
    EXPECT_EQ(compareCopies(row.a, row.b, KeyOrder::SIGNED), row.signedSign);
    EXPECT_EQ(sign(referenceCompare(row.a, row.b, false)), row.unsignedSign);
    EXPECT_EQ(sign(referenceCompare(row.a, row.b, true)), row.signedSign);
  }
}

}  // namespace
