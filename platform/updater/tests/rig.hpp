#pragma once
// The updater tests' rig: the loopback HTTPS server and throw-away minisign keys.
#include "test_server.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace kova::updater::rig {

using https::testing::Answer;
using https::testing::Framing;
using https::testing::Gate;
using https::testing::Server;
using https::testing::TestCa;

// A minisign key pair.
struct SigningKey {
    SigningKey();
    std::string public_key_b64() const;  // Base64 of the public-key file, as the updater settings hold it
    // Base64 of a signature file over the bytes; `prehashed` signs their BLAKE2b-512 hash.
    std::string sign(std::span<const uint8_t> bytes, bool prehashed = true, const std::string& trusted_comment = "timestamp:1") const;
    // A release's signature: its trusted comment names the installer's file and version, as releases are signed.
    std::string sign_release(std::span<const uint8_t> bytes, const std::string& version, const std::string& file) const;
    uint8_t id[8];
    uint8_t pk[32];
    uint8_t sk[64];
};

std::span<const uint8_t> as_bytes(const std::string& s);

}  // namespace kova::updater::rig
