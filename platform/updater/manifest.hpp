#pragma once
// The per-channel release manifest `latest.json` of the update server.
#include <optional>
#include <string>
#include <string_view>

#include "semver.hpp"

#include "kova/result.hpp"

namespace kova::updater {

// The release a manifest announces, with this build's installer.
struct Release {
    std::string version;               // as the manifest gives it, already checked to be a semantic version
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;                   // the installer
    std::string signature;             // minisign, Base64 of the signature file
};

// The key under which `platforms` lists this build: "linux-x86_64", "linux-aarch64", …
std::string platform_key();

// Reads the manifest text; `platform` picks the entry of `platforms`.
Result<Release> parse_manifest(std::string_view text, const std::string& platform);

// RFC 3339 date-time ("2026-01-02T03:04:05Z", fractions and offsets allowed).
bool is_rfc3339(std::string_view text);

}  // namespace kova::updater
