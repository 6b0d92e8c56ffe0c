#pragma once
// The file-system calls the plugin makes on Linux, with their errors as "{message} (os error {code})".
#include <optional>
#include <string>

#include <sys/stat.h>

#include "kova/result.hpp"

namespace kova::native {

// A NUL byte ends a path at the system call: the file touched would not be the one checked.
inline bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The absolute path of an existing file or folder with every link resolved; refused for a path holding NUL.
Result<std::string> canonicalize(const std::string& path);

// The path less its last component (separators at the end and "." names do not count); "." for a bare
// relative name; none for a root or an empty path.
std::optional<std::string> parent_folder(const std::string& path);

// Metadata following links; refused for a path holding NUL.
Result<struct stat> metadata(const std::string& path);

}  // namespace kova::native
