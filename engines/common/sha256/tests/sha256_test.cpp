/*
 * Checks the digest code in two ways: fixed digests through the one-call C++ helper, and random
 * data through the streaming interface compared with OpenSSL.
 */
#include "kova/sha256/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string hex_of(const uint8_t* d) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    s += kHex[d[i] >> 4];
    s += kHex[d[i] & 15];
  }
  return s;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* want;
  };
  // The third input is 56 bytes long, so its 0x80 byte leaves no room for the length and padding
  // runs into a second block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(kova::sha256_hex(c.input.data(), c.input.size()), c.want);
}

// Every length around the padding boundaries, fed in uneven pieces, against OpenSSL.
TEST(Sha256, PiecesMatchReferenceAtEveryLength) {
  // The fixed seed makes a failing length reproducible.
  std::mt19937 rng(5);
  for (size_t n = 0; n < 300; ++n) {
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = uint8_t(rng());
    uint8_t want[32];
    SHA256(data.data(), n, want);

    kova_sha256_ctx ctx;
    kova_sha256_init(&ctx);
    size_t pos = 0;
    while (pos < n) {
      // Pieces are 1 to 70 bytes long, so one can top up a waiting block, pass over its end or
      // hold a whole block by itself.
      size_t step = std::min<size_t>(n - pos, 1 + rng() % 70);
      kova_sha256_update(&ctx, data.data() + pos, step);
      pos += step;
    }
    uint8_t got[32];
    kova_sha256_final(&ctx, got);
    ASSERT_EQ(hex_of(got), hex_of(want)) << "length " << n;
  }
}

}  // namespace
