/*
 * Makes a uniquely named folder under the system temp directory, points the XDG data and config
 * variables into it, and deletes it on destruction. The helpers take names relative to root,
 * create missing parent folders and return the full path. The variables belong to the whole
 * process, so code that reads them must run while its tree is alive.
 */
#pragma once
// A throw-away folder tree for one test, with the app cache folder pointed into it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kova::native::test {

class TempTree {
public:
    TempTree() {
        // mkdtemp overwrites the X's in place, so it needs a writable buffer.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kova-native-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        data = root + "/data";
        temp = data + "/com.veltrima.suite";  // the app cache folder the App resolves
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
    ~TempTree() {
        std::error_code ec;
        // Read-only files and folders must not stop the clean-up.
        for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    std::string file(const std::string& rel, const std::string& content = "") const {
        std::string path = root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir(const std::string& rel) const {
        std::string path = root + "/" + rel;
        std::filesystem::create_directories(path);
        return path;
    }
    std::string link(const std::string& rel, const std::string& target) const {
        std::string path = root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The target is stored as given: "../real/real.md" in desk/link.md resolves from desk, and
        // it need not exist.
        std::filesystem::create_symlink(target, path);
        return path;
    }
    std::string canonical(const std::string& path) const { return std::filesystem::canonical(path).string(); }

    // The constructor only names data and temp; neither folder exists until something creates it.
    std::string root, data, temp;
};

}  // namespace kova::native::test
