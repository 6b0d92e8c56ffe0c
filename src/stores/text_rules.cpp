/*
 * Turns names and payloads into values the stores can use, or refuses them. The UTF-8 work rests
 * on sequence_length: valid_utf8 walks a string with it, and sanitize_temp_name uses it both to
 * filter characters and to cut between them. Text from decode_header_text may still hold decoded
 * control characters, which sanitize_temp_name replaces. The Base64 decoder is independent of
 * these, and no state is kept between calls.
 */
#include "text_rules.hpp"

#include <cstdint>

#include "lib/text.hpp"

namespace kova::stores {

namespace {

constexpr size_t kMaxNameChars = 120;
constexpr size_t kMaxNameBytes = 255;  // NAME_MAX of the Linux file systems

// Length of the UTF-8 sequence at s[i], or 0 when it is not well formed.
size_t sequence_length(std::string_view s, size_t i) {
    // The first byte is read unchecked, so i must be below s.size().
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = b(i);
    if (b0 < 0x80) return 1;
    size_t len;
    // Bounds for the second byte only. The narrowed cases shut out overlong forms (E0 80 80),
    // surrogates and values above U+10FFFF (F4 90 80 80).
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 == 0xE0) len = 3, lo = 0xA0;
    else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) len = 3;
    else if (b0 == 0xED) len = 3, hi = 0x9F;  // no surrogates
    else if (b0 == 0xF0) len = 4, lo = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
    else if (b0 == 0xF4) len = 4, hi = 0x8F;
    else return 0;
    if (i + len > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return len;
}

// Needs a nonzero len from sequence_length, as nothing is checked again. EA B0 80 gives 0xA, then
// 0x2B0, then 0xAC00.
char32_t code_point(std::string_view s, size_t i, size_t len) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    if (len == 1) return b(i);
    char32_t cp = b(i) & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    return cp;
}

// Takes code points, not bytes: a continuation byte such as 0x80 inside a Hangul syllable must not
// count as a control character.
bool reserved(char32_t c) {
    switch (c) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
        default: return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

int symbol_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = sequence_length(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> decode_header_text(std::string_view value) {
    // The check covers the raw value, before decoding. "%0A" passes here and becomes a line feed
    // below.
    for (char c : value) {
        auto b = static_cast<uint8_t>(c);
        if (b != 0x09 && (b < 0x20 || b > 0x7E)) return std::nullopt;
    }
    std::string decoded = native::percent_decode(value);
    if (!valid_utf8(decoded)) return std::nullopt;
    return decoded;
}

std::string sanitize_temp_name(std::string_view name) {
    // Invalid input cannot reach here from the channel; its bytes are dropped rather than trusted.
    std::string replaced;
    replaced.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        size_t len = sequence_length(name, i);
        if (len == 0) {
            ++i;
            continue;
        }
        if (reserved(code_point(name, i, len))) replaced.push_back('_');
        else replaced.append(name.substr(i, len));
        i += len;
    }
    // Trimming comes after replacement, so a leading tab has already become '_' and stays. Spaces
    // uncovered by removing dots stay too: ". x" gives " x".
    std::string_view rest = native::trim_unicode_space(replaced);
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    if (rest.empty()) return "document";
    size_t end = 0, chars = 0;
    // Both limits count whole characters. 120 Hangul syllables of three bytes stop at 85, which is
    // exactly 255 bytes. The length is never 0 here, because the loop above copied only
    // well-formed sequences.
    while (end < rest.size() && chars < kMaxNameChars) {
        size_t len = sequence_length(rest, end);
        if (end + len > kMaxNameBytes) break;
        end += len;
        ++chars;
    }
    return std::string(rest.substr(0, end));
}

Result<fw::Bytes> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail("Invalid input length " + std::to_string(text.size()));
    size_t pad = 0;
    // At most two '=' count as padding. In "QUJD====" the last group still has '=' in a symbol
    // position and fails as "Invalid padding at offset 4".
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    fw::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        uint32_t group = 0;
        size_t symbols = last ? 4 - pad : 4;
        for (size_t k = 0; k < 4; ++k) {
            // Padding positions enter the group as zero bits, so the shifts below are the same for
            // full and short groups.
            int v = k < symbols ? symbol_value(text[i + k]) : 0;
            if (v < 0) {
                std::string what = text[i + k] == '=' ? "Invalid padding" : "Invalid symbol";
                return fail(what + " at offset " + std::to_string(i + k));
            }
            group = (group << 6) | static_cast<uint32_t>(v);
        }
        // Bits of the last symbol that no byte takes must be zero.
        if (last && ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF))))
            return fail("Invalid last symbol at offset " + std::to_string(i + symbols - 1));
        // Two symbols carry one byte, three carry two and four carry three: "QQ==" gives "A".
        // "QR==" leaves 0x1000 in the low 16 bits and was refused above.
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (symbols > 2) out.push_back(static_cast<uint8_t>(group >> 8));
        if (symbols > 3) out.push_back(static_cast<uint8_t>(group));
    }
    return out;
}

}  // namespace kova::stores
