#include "remote_manifest.hpp"

#include <nlohmann/json.hpp>

namespace kova::desktop {

std::optional<RemoteManifest> parse_remote_manifest(std::span<const uint8_t> bytes) {
    // No exceptions, no comments; trailing text after the value is an error.
    nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto files = doc.find("files");
    if (files == doc.end() || !files->is_object()) return std::nullopt;

    RemoteManifest out;
    for (const auto& [path, entry] : files->items()) {
        if (!entry.is_object()) continue;
        auto size = entry.find("size");
        auto sha = entry.find("sha256");
        // Only a plain non-negative integer is a size: the reader keeps "-0", "1.5", "1e3" and numbers
        // past 2^64-1 out of the unsigned kind.
        if (size == entry.end() || !size->is_number_unsigned()) continue;
        if (sha == entry.end() || !sha->is_string()) continue;
        out.files.insert_or_assign(path, RemoteFile{sha->get<std::string>(), size->get<uint64_t>()});
    }

    auto site = doc.find("site");
    if (site == doc.end() || !site->is_string()) return std::nullopt;
    auto build = doc.find("build");
    if (build == doc.end() || !build->is_string()) return std::nullopt;
    out.site = site->get<std::string>();
    while (!out.site.empty() && out.site.back() == '/') out.site.pop_back();
    out.build = build->get<std::string>();
    return out;
}

std::optional<RemoteManifest> load_remote_manifest(const fw::AssetProvider& table) {
    auto bytes = table.get(kRemoteManifestKey);
    if (!bytes) return std::nullopt;
    return parse_remote_manifest(*bytes);
}

}  // namespace kova::desktop
