/*
 * Cleans, folds, unescapes and trims text byte by byte; the functions here share no state, and
 * each result depends on its argument alone. Two readers of UTF-8 stand side by side: lossy_utf8
 * copies good sequences and replaces bad ones, while the trimming decodes single code points to
 * compare them with the white space list. percent_decode works on bytes and may produce ones that
 * are not UTF-8, so text that must be valid goes through lossy_utf8 after it, not before.
 */
#include "text.hpp"

#include <cstdint>

namespace kova::native {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one code point at `i`; returns its length, 0 when the bytes there are not UTF-8.
size_t decode_one(std::string_view s, size_t i, char32_t& cp) {
    // Plain char may be signed, and a byte such as 0xE3 would then compare as a negative number.
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = b(i);
    if (b0 < 0x80) { cp = b0; return 1; }
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    // Refuses continuation bytes as a start, the leads C0 and C1, leads above F4, and a sequence
    // cut off by the end of the text.
    if (b0 < 0xC2 || b0 > 0xF4 || i + len > s.size()) return 0;
    cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each byte adds six bits: E3 80 80 goes 0x3, 0xC0, 0x3000, the ideographic space.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    return len;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint8_t b0 = static_cast<uint8_t>(s[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        // Allowed range of the second byte and the sequence length (Unicode table of well-formed sequences).
        uint8_t lo = 0x80, hi = 0xBF;
        size_t len = 0;
        if (in(b0, 0xC2, 0xDF)) len = 2;
        else if (b0 == 0xE0) len = 3, lo = 0xA0;
        else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) len = 3;
        else if (b0 == 0xED) len = 3, hi = 0x9F;
        else if (b0 == 0xF0) len = 4, lo = 0x90;
        else if (in(b0, 0xF1, 0xF3)) len = 4;
        else if (b0 == 0xF4) len = 4, hi = 0x8F;
        // A byte that can start nothing costs one replacement by itself, so C0 AF gives two.
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t good = 1;
        while (good < len && i + good < s.size()) {
            uint8_t b = static_cast<uint8_t>(s[i + good]);
            bool ok = good == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
            // The byte that breaks a sequence is not consumed but read again as a start: E2 82 41
            // gives one U+FFFD and then "A".
            if (!ok) break;
            ++good;
        }
        if (good == len) out.append(s.substr(i, len));
        else out += kReplacement;  // the maximal subpart stands for one replacement
        i += good;
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must exist, so a "%4" at the end is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Together with the loop's own step this passes the whole escape; the decoded byte
                // is not looked at again, so "%2541" ends as "%41".
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string_view trim_unicode_space(std::string_view s) {
    // Both ends are walked in code points; ill-formed bytes count as text.
    size_t start = 0;
    while (start < s.size()) {
        char32_t cp;
        size_t n = decode_one(s, start, cp);
        if (n == 0 || !is_white_space(cp)) break;
        start += n;
    }
    size_t end = s.size();
    while (end > start) {
        size_t back = end - 1;
        while (back > start && (static_cast<uint8_t>(s[back]) & 0xC0) == 0x80 && end - back < 4) --back;
        char32_t cp;
        size_t n = decode_one(s, back, cp);
        // The code point must reach exactly to the end; a shorter one means stray bytes follow it,
        // and those are kept.
        if (n != end - back || !is_white_space(cp)) break;
        end = back;
    }
    // A view into the caller's bytes, valid only while they live; text of white space alone gives
    // an empty view.
    return s.substr(start, end - start);
}

}  // namespace kova::native
