#pragma once
// A private temporary folder for one test, removed at the end.
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace kova::updater::rig {

struct TempDir {
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kova-upd-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace kova::updater::rig
