#pragma once
// Semantic versions (major.minor.patch with optional pre-release and build identifiers).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::context {

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // dot-separated build-metadata identifiers

    // major.minor.patch, then "-pre" and "+build" when present.
    std::string text() const;
    bool operator==(const SemVer&) const = default;
};

// Nothing when the text is not a valid semantic version (no leading zeros, no empty identifiers, no "v").
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace kova::context
