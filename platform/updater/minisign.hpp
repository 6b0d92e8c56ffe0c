#pragma once
// minisign signatures: the public key and the signature file, each given as Base64 of its text (the
// form update manifests carry), checked with Ed25519 over the bytes ("Ed") or over their BLAKE2b-512
// hash ("ED"), and the global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kova/result.hpp"

namespace kova::updater {

inline constexpr const char* kSignatureFailed = "The signature verification failed";

struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> sig{};
    std::string trusted_comment;
    std::array<uint8_t, 64> global_sig{};
};

std::optional<std::string> base64_decode(std::string_view text);  // standard alphabet, padding required
std::string base64_encode(std::span<const uint8_t> bytes);

// Either the Base64 of a key file or the key file's text itself.
Result<PublicKey> decode_public_key(std::string_view text);
Result<Signature> decode_signature(std::string_view text);

// Whether the bytes carry a valid signature by the key.
Status verify(const PublicKey& key, const Signature& sig, std::span<const uint8_t> bytes);

}  // namespace kova::updater
