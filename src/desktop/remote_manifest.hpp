#pragma once
// kova-remote.json: the large optional files the web site serves for one build and the embedded table
// leaves out, each pinned by length and SHA-256.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "assets.hpp"

namespace kova::desktop {

struct RemoteFile {
    std::string sha256;  // as written; the fetcher refuses anything but 64 lower-case hex digits
    uint64_t size = 0;
};

struct RemoteManifest {
    std::string site;   // trailing "/" removed
    std::string build;  // the build folder name under "v/"
    std::unordered_map<std::string, RemoteFile> files;  // path relative to the build folder
};

inline constexpr std::string_view kRemoteManifestKey = "/kova-remote.json";

// None for anything but one strict JSON object with string `site` and `build` and an object `files`;
// a bad file entry is skipped on its own.
std::optional<RemoteManifest> parse_remote_manifest(std::span<const uint8_t> bytes);
std::optional<RemoteManifest> load_remote_manifest(const fw::AssetProvider& table);

}  // namespace kova::desktop
