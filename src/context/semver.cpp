/*
 * Reads and prints semantic versions. parse_semver() cuts the text from the right: first the build
 * part, then the pre-release part, and what is left must be exactly three numbers. Any part that
 * breaks a rule ends the parse with no value, so a caller never sees a half-filled version.
 */
#include "semver.hpp"

namespace kova::context {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// True for empty text as well, so number() tests for that separately.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

std::optional<uint64_t> number(std::string_view s) {
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        uint64_t d = uint64_t(c - '0');
        // Tests for overflow before it can happen. At v = 1844674407370955161 a further digit 5
        // gives the largest 64-bit value, while a 6 makes the limit one smaller and returns
        // nothing.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    // Leading, trailing and doubled separators give empty pieces, and empty text gives one empty
    // piece. The checks that follow rely on this to reject input such as "1..2".
    for (size_t start = 0;;) {
        size_t end = s.find(sep, start);
        out.emplace_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

bool valid_identifiers(const std::vector<std::string>& ids, bool numeric_rule) {
    for (const auto& id : ids) {
        if (id.empty()) return false;
        for (char c : id)
            if (!is_ident_char(c)) return false;
        // Numeric pre-release identifiers must not have leading zeros; build metadata may.
        if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    }
    return true;
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ".") + id;
    return out;
}

}  // namespace

std::string SemVer::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + join(pre);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part goes first because it may contain dashes: "1.0.0+a-b" has build "a-b" and no
    // pre-release.
    size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = split(text.substr(plus + 1), '.');
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-a-b" has the single pre-release identifier "a-b".
    size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = split(text.substr(dash + 1), '.');
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

}  // namespace kova::context
