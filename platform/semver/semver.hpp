#pragma once
// Semantic versions: a strict parser, the canonical text and the precedence order (build metadata
// does not count). Shared by the application configuration and the updater.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::semver {

struct Version {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // dot-separated build-metadata identifiers

    std::string text() const;  // major.minor.patch[-pre][+build]
    bool operator==(const Version&) const = default;
};

// Nothing unless the whole text is a semantic version: no "v", no blanks, no leading zeros in numbers
// or numeric pre-release identifiers, no empty identifiers.
std::optional<Version> parse(std::string_view text);

// Precedence: less, equal (build ignored) or greater.
std::strong_ordering precedence(const Version& a, const Version& b);

}  // namespace kova::semver
