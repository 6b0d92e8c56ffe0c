#pragma once
// The host over the fake window layer with the store bodies, its per-user folders in a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_app.hpp"
#include "stores.hpp"

namespace kova::stores::test {

namespace fs = std::filesystem;

// Points the per-user folders into `dir` before the application exists.
struct UserFolders {
    explicit UserFolders(const fs::path& dir) {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
};

inline host::AppBodies bodies(const StorePaths& paths) {
    host::AppBodies b;
    add_store_bodies(b, paths);
    return b;
}

struct StoreApp {
    explicit StoreApp(std::optional<StorePaths> paths = {}) : folders(tmp.dir), h(bodies(paths ? *paths : app_store_paths())) {}

    fs::path data_dir() const { return tmp.dir / "config" / "com.veltrima.suite"; }
    fs::path temp_root() const { return tmp.dir / "data" / "com.veltrima.suite"; }

    fw::Reply call(const std::string& cmd, fw::Json args = fw::Json::object()) { return h.f.call("main", cmd, std::move(args)); }
    fw::Reply raw(const std::string& cmd, std::string body, std::map<std::string, std::string> headers = {}) {
        return h.f.fake->invoke_raw("main", cmd, fw::Bytes(body.begin(), body.end()), std::move(headers)).get();
    }

    host::test::Folder tmp;
    UserFolders folders;
    host::test::HostApp h;
};

inline std::string text_of(const fw::Reply& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spill(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// What a reply says, in one line, for table checks: the JSON text, "bytes:<content>" or "error:<text>".
inline std::string said(const fw::Reply& r) {
    switch (r.kind) {
        case fw::Reply::Kind::Json: return r.json.dump();
        case fw::Reply::Kind::Bytes: return "bytes:" + text_of(r);
        case fw::Reply::Kind::Error: return "error:" + r.error;
    }
    return "";
}

}  // namespace kova::stores::test
