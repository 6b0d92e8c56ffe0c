#pragma once
// A fresh folder for one test. The registry store syncs every change to disk, and a registration makes
// some hundreds of them: on a memory-backed folder that costs nothing, so tests use one when there is.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kova::shellreg::test {

inline std::filesystem::path scratch_dir(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(tmpl.data());
}

}  // namespace kova::shellreg::test
