/*
 * Decodes minisign public keys and signature files and checks a signature over a byte range. Both
 * decoders take the file's text or its Base64, split it into lines and cut fixed-size fields out
 * of the decoded lines. verify then compares key ids, checks the signature over the bytes or their
 * hash, and finally checks the global signature that covers the trusted comment. A caller can rely
 * on the trusted comment only after verify has succeeded.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace kova::updater {

namespace {

bool sodium_ready() {
    // The static makes the start-up run once, even with several threads. sodium_init returns 1
    // when the library is already running, so only negative values are failures.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The text of a file given either as Base64 of the file or as the file itself.
std::optional<std::string> file_text(std::string_view text) {
    constexpr std::string_view kUntrusted = "untrusted comment:";
    // The prefix holds a space and a colon, which are not in the Base64 alphabet, so the two forms
    // can't be confused.
    if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
    return base64_decode(text);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        // Empty lines in the middle are kept because the decoders pick lines by index. A final
        // newline adds no extra line: "a\nb\n" gives two.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Four characters carry at most three bytes. Padding makes the result shorter, so len sets the
    // final size below.
    std::string out(text.size() / 4 * 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // When given an end pointer, libsodium stops at a foreign character and still returns success.
    // Comparing end with the end of the text is what refuses such input.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating zero, which must not stay in the string.
    out.resize(std::strlen(out.c_str()));
    return out;
}

Result<PublicKey> decode_public_key(std::string_view text) {
    auto file = file_text(text);
    if (!file) return fail("the public key is not valid Base64");
    auto ls = lines(*file);
    auto raw = ls.size() >= 2 ? base64_decode(ls[1]) : std::nullopt;
    // The second line decodes to 2 bytes of algorithm, 8 of key id and 32 of key: 42 in all.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("the public key is not a minisign key");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<Signature> decode_signature(std::string_view text) {
    auto file = file_text(text);
    if (!file) return fail("the signature is not valid Base64");
    auto ls = lines(*file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (ls.size() < 4 || ls[2].compare(0, kTrusted.size(), kTrusted) != 0)
        return fail("the signature is not a minisign signature");
    auto raw = base64_decode(ls[1]);
    auto global = base64_decode(ls[3]);
    // Here the layout is 2 + 8 + 64 = 74 bytes, and the global signature is a bare 64.
    if (!raw || raw->size() != 74 || !global || global->size() != 64)
        return fail("the signature is not a minisign signature");
    Signature sig;
    if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0) return fail("the signature uses an unknown algorithm");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.sig.data(), raw->data() + 10, 64);
    sig.trusted_comment = ls[2].substr(kTrusted.size());
    std::memcpy(sig.global_sig.data(), global->data(), 64);
    return sig;
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const uint8_t> bytes) {
    if (!sodium_ready()) return fail("the signature library could not start");
    // The id only tells which key was meant. A matching id proves nothing by itself, so the checks
    // below still decide.
    if (key.key_id != sig.key_id) return fail(kSignatureFailed);
    int bad;
    if (sig.prehashed) {
        std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(sig.sig.data(), hash.data(), hash.size(), key.key.data());
    } else {
        bad = crypto_sign_verify_detached(sig.sig.data(), bytes.data(), bytes.size(), key.key.data());
    }
    if (bad) return fail(kSignatureFailed);
    // The trusted comment is bound to this signature: a swapped comment fails too.
    std::vector<uint8_t> global(sig.sig.begin(), sig.sig.end());
    // The signed message is the 64 signature bytes followed by the comment without its "trusted
    // comment: " label.
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(), key.key.data()) != 0)
        return fail(kSignatureFailed);
    return {};
}

}  // namespace kova::updater
