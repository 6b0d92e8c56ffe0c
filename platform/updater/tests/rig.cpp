/*
 * Makes throw-away key pairs and writes public keys and signatures in the minisign file format.
 * The layout mirrors what the decoders in minisign.cpp expect, so a change of format has to be
 * made on both sides. Base64 is applied twice: once to the binary line inside the file and once to
 * the whole file.
 */
#include "rig.hpp"

#include "minisign.hpp"

#include <sodium.h>

#include <stdexcept>

namespace kova::updater::rig {

SigningKey::SigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(pk, sk);
    // The id is random and not derived from the key, so a test can copy it to another key.
    randombytes_buf(id, sizeof id);
}

std::string SigningKey::public_key_b64() const {
    std::string raw = "Ed";
    // With the two letters in front this gives 2 + 8 + 32 = 42 bytes.
    raw.append(reinterpret_cast<const char*>(id), 8);
    raw.append(reinterpret_cast<const char*>(pk), 32);
    std::string file = "untrusted comment: minisign public key\n" + base64_encode(as_bytes(raw)) + "\n";
    return base64_encode(as_bytes(file));
}

std::string SigningKey::sign(std::span<const uint8_t> bytes, bool prehashed, const std::string& trusted_comment) const {
    uint8_t sig[64];
    if (prehashed) {
        uint8_t hash[64];
        crypto_generichash(hash, sizeof hash, bytes.data(), bytes.size(), nullptr, 0);
        crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
    } else {
        crypto_sign_detached(sig, nullptr, bytes.data(), bytes.size(), sk);
    }
    std::string raw = prehashed ? "ED" : "Ed";
    raw.append(reinterpret_cast<const char*>(id), 8);
    raw.append(reinterpret_cast<const char*>(sig), 64);
    std::string global(reinterpret_cast<const char*>(sig), 64);
    // The global signature covers the raw signature and the comment text without its label, in the
    // same order as verify joins them.
    global += trusted_comment;
    uint8_t gsig[64];
    crypto_sign_detached(gsig, nullptr, reinterpret_cast<const uint8_t*>(global.data()), global.size(), sk);
    std::string file = "untrusted comment: signature from minisign secret key\n" + base64_encode(as_bytes(raw)) +
                       "\ntrusted comment: " + trusted_comment + "\n" +
                       base64_encode(std::span<const uint8_t>(gsig, 64)) + "\n";
    return base64_encode(as_bytes(file));
}

std::string SigningKey::sign_release(std::span<const uint8_t> bytes, const std::string& version, const std::string& file) const {
    // The fields are separated by tabs.
    return sign(bytes, true, "timestamp:1\tfile:" + file + "\tversion:" + version);
}

std::span<const uint8_t> as_bytes(const std::string& s) {
    // The span only points into the string, so the string must outlive it.
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace kova::updater::rig
