/*
 * Signs small texts with throw-away keys and runs them through the whole chain of decoding and
 * verifying. The helper check stops at the first step that refuses and returns its text, so a test
 * can tell an undecodable input from a signature that does not hold. Both signature kinds are
 * covered, as are altered bytes, foreign keys and an altered comment.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "minisign.hpp"
#include "rig.hpp"

namespace kova::updater {
namespace {

using rig::as_bytes;

// The refusal's text, or nothing when the signature holds.
std::optional<std::string> check(const std::string& pubkey, const std::string& signature, const std::string& bytes) {
    // The key is decoded before the signature, so when both are bad the key's message is the one
    // returned.
    auto key = decode_public_key(pubkey);
    if (!key) return key.error().message;
    auto sig = decode_signature(signature);
    if (!sig) return sig.error().message;
    Status verified = verify(*key, *sig, as_bytes(bytes));
    if (!verified.ok()) return verified.error().message;
    return std::nullopt;
}

TEST(Minisign, AcceptsBothSignatureKinds) {
    rig::SigningKey key;
    const std::string bytes = "installer bytes";
    // The first call signs the hash of the bytes, the second the bytes themselves. The signature
    // file states which, so check needs no hint.
    EXPECT_EQ(check(key.public_key_b64(), key.sign(as_bytes(bytes), true), bytes), std::nullopt);
    EXPECT_EQ(check(key.public_key_b64(), key.sign(as_bytes(bytes), false), bytes), std::nullopt);
    // The key file's own text works as well as its Base64.
    EXPECT_EQ(check(*base64_decode(key.public_key_b64()), key.sign(as_bytes(bytes)), bytes), std::nullopt);
}

TEST(Minisign, RefusesWhatWasNotSignedByTheKey) {
    rig::SigningKey key, other;
    const std::string bytes = "installer bytes";
    // The other key's id with our id and public key: same id, wrong key.
    rig::SigningKey impostor;
    // Only the id is copied; the key pair stays different. The id comparison in verify therefore
    // passes and the Ed25519 check has to refuse.
    std::memcpy(impostor.id, key.id, 8);

    // A signature whose trusted comment was swapped for another one.
    auto sig_file = *base64_decode(key.sign(as_bytes(bytes), true, "timestamp:1"));
    auto at = sig_file.find("timestamp:1");
    // Only the comment text changes, while both signatures stay as they were. The signature over
    // the bytes still holds, so the global signature is what must catch it.
    sig_file.replace(at, 11, "timestamp:2");

    struct Case {
        const char* name;
        std::string signature;
        std::string bytes;
    } cases[] = {
        {"changed bytes", key.sign(as_bytes(bytes)), "installer bytez"},
        {"changed bytes, legacy", key.sign(as_bytes(bytes), false), "installer bytez"},
        {"other key id", other.sign(as_bytes(bytes)), bytes},
        {"same id, other key", impostor.sign(as_bytes(bytes)), bytes},
        {"swapped trusted comment", base64_encode(as_bytes(sig_file)), bytes},
    };
    // All these refusals share one text, so the message does not tell which check failed; the case
    // name does.
    for (const auto& c : cases) EXPECT_EQ(check(key.public_key_b64(), c.signature, c.bytes), kSignatureFailed) << c.name;
}

TEST(Minisign, UndecodableInputsAreNamed) {
    rig::SigningKey key;
    auto sig = key.sign(as_bytes(std::string("x")));
    // The text has 11 characters, not a multiple of four, so its length alone rules it out.
    EXPECT_EQ(check("not base64!", sig, "x"), "the public key is not valid Base64");
    // "AAAA" is good Base64 but decodes to 3 bytes instead of 42.
    EXPECT_EQ(check(base64_encode(as_bytes(std::string("untrusted comment: k\nAAAA\n"))), sig, "x"),
              "the public key is not a minisign key");
    // Four characters pass the length test, so here the foreign characters are what gets refused.
    EXPECT_EQ(check(key.public_key_b64(), "%%%%", "x"), "the signature is not valid Base64");
    EXPECT_EQ(check(key.public_key_b64(), base64_encode(as_bytes(std::string("untrusted comment: s\n"))), "x"),
              "the signature is not a minisign signature");
}

}  // namespace
}  // namespace kova::updater
