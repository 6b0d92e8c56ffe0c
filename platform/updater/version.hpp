#pragma once
// Semantic versions for release comparison: a strict parser and the precedence order (build metadata
// does not count).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::updater {

struct Version {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;
    std::vector<std::string> build;
    std::string text() const;  // major.minor.patch[-pre][+build]
};

// Nothing unless the whole text is a semantic version: no "v", no blanks, no leading zeros in numbers.
std::optional<Version> parse_version(std::string_view text);

// Precedence: less, equal (build ignored) or greater.
std::strong_ordering precedence(const Version& a, const Version& b);

}  // namespace kova::updater
