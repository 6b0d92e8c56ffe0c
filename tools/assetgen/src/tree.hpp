#pragma once
// The served tree as asset keys.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kova::assetgen {

struct SourceFile {
    std::string key;  // "/" + path relative to the tree, "/" between folders, case as on disk
    std::filesystem::path path;
};

// Every regular file under root, keys ascending in byte order. Throws std::runtime_error for a name that no
// request could reach (not UTF-8, or holding a backslash, which requests treat as a separator).
std::vector<SourceFile> list_tree(const std::filesystem::path& root);

bool is_utf8(std::string_view text);

}  // namespace kova::assetgen
