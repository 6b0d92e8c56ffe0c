/*
 * Parses semantic versions strictly, writes them back as text and orders them. parse() cuts the
 * text from the back, build metadata first and then the pre-release, and what is left must be
 * three numbers. The helpers refuse malformed parts, so precedence() can rely on numeric
 * identifiers having no leading zeros.
 */
#include "semver.hpp"

namespace kova::semver {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool ident_char(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// False for an empty string, which is how number() refuses the missing part in "1..3".
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!digit(c)) return false;
    return !s.empty();
}

std::optional<uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        uint64_t d = uint64_t(c - '0');
        // Checked before multiplying, so v never wraps: at 1844674407370955161 a next digit 5
        // gives exactly the uint64_t maximum and passes, while 6 lowers the limit to
        // 1844674407370955160 and fails.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// numeric_rule is on for pre-releases, where "01" is refused, and off for build metadata, where
// "007" stands.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_rule) {
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        size_t end = s.find('.', start);
        std::string_view id = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (id.empty()) return std::nullopt;
        for (char c : id)
            if (!ident_char(c)) return std::nullopt;
        if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ".") + id;
    return out;
}

}  // namespace

std::string Version::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + join(pre);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

std::optional<Version> parse(std::string_view text) {
    Version v;
    // The '+' goes first because build metadata may hold hyphens: in "1.0.0+a-b" a search for '-'
    // would otherwise find a pre-release that is not there.
    if (size_t plus = text.find('+'); plus != std::string_view::npos) {
        auto ids = identifiers(text.substr(plus + 1), false);
        if (!ids) return std::nullopt;
        v.build = std::move(*ids);
        text = text.substr(0, plus);
    }
    if (size_t dash = text.find('-'); dash != std::string_view::npos) {
        auto ids = identifiers(text.substr(dash + 1), true);
        if (!ids) return std::nullopt;
        v.pre = std::move(*ids);
        text = text.substr(0, dash);
    }
    size_t d1 = text.find('.');
    size_t d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    auto major = number(text.substr(0, d1));
    auto minor = number(text.substr(d1 + 1, d2 - d1 - 1));
    auto patch = number(text.substr(d2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
    for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const std::string &x = a.pre[i], &y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            // So 2 ranks below 11, which a text comparison would reverse.
            if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
            if (auto c = x.compare(y) <=> 0; c != 0) return c;
        } else if (xn != yn) {
            // A numeric identifier ranks below one with letters: alpha.1 comes before alpha.beta.
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal, the shorter list ranks lower: alpha before alpha.1.
    return a.pre.size() <=> b.pre.size();
}

}  // namespace kova::semver
