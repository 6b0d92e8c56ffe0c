/*
 * Maps slash-led keys onto files below one root folder and reads them from disk at each request.
 * iter() lists through get(), so both apply the same rules to a key.
 */
#include <filesystem>
#include <fstream>

#include "assets.hpp"

namespace kova::fw {

FolderAssets::FolderAssets(std::string root) : root_(std::move(root)) {}

std::optional<Bytes> FolderAssets::get(std::string_view key) const {
    if (key.empty() || key.front() != '/') return std::nullopt;
    // Keys never climb out of the folder.
    for (size_t start = 1; start <= key.size();) {
        // "/js/a.js" is checked as "js" and "a.js". The loop also runs when start equals the size,
        // so "/" and "/js/" yield an empty last part and are refused.
        size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        auto part = key.substr(start, end - start);
        if (part == ".." || part == "." || part.empty() || part.find('\\') != std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
    std::filesystem::path path = std::filesystem::path(root_) / std::string(key.substr(1));
    std::error_code ec;
    // A folder, a missing file or a failed lookup gives no asset.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void FolderAssets::iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string key = "/" + std::filesystem::relative(it->path(), root_).generic_string();
        // Files whose key get() refuses, or that cannot be opened, are left out.
        if (auto bytes = get(key)) fn(key, *bytes);
    }
}

std::vector<HashSource> FolderAssets::page_csp_sources(std::string_view) const { return {}; }

}  // namespace kova::fw
