#pragma once
// The file-system calls the plugin makes on Linux, with their errors as "{message} (os error {code})".
#include <optional>
#include <string>

#include <sys/stat.h>

namespace kova::native {

// The absolute path of an existing file or folder with every link resolved.
std::optional<std::string> canonicalize(const std::string& path, std::string* error = nullptr);

// Metadata following links.
std::optional<struct stat> metadata(const std::string& path, std::string* error = nullptr);

}  // namespace kova::native
