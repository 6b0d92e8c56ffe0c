#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "../lib/allowed.hpp"
#include "../lib/native.hpp"
#include "../lib/payload.hpp"
#include "fs.hpp"
#include "methods.hpp"

namespace kova::native {

namespace {

// A file in a folder that may be listed but not searched cannot be examined, yet the listing shows it.
bool listed_in_folder(const std::string& path) {
    auto folder = parent_folder(path);
    auto name = last_name(kHostStyle, path);
    if (!folder || !name) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder->c_str()), &::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get()))
        if (*name == entry->d_name) return true;
    return false;
}

bool exists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    return errno == EACCES && listed_in_folder(path);
}

}  // namespace

Status reveal_in_file_manager(SystemShell& shell, const std::string& path) {
    if (path.empty() || path[0] != '/') return fail("파일 경로가 아닙니다");
    // The nearest existing item, whatever kept the ones below it from being read (a broken link too).
    std::string item = path;
    while (!exists(item)) {
        auto up = parent_folder(item);
        if (!up) return fail("파일이 있던 폴더를 찾지 못했습니다");
        item = std::move(*up);
    }
    try {
        if (shell.show_item(item).ok()) return {};
        // No file manager took the request: open the folder that holds the item, without a selection.
        Status started = shell.launch({"xdg-open", parent_folder(item).value_or(item)});
        if (!started.ok()) return fail(os_error_text(static_cast<int>(started.error().code)));
        return {};
    } catch (...) {
        return fail("탐색기를 열지 못했습니다");
    }
}

Outcome reveal_method(fw::App& app, const Json& payload) {
    auto uri = json_str_arg(payload, "uri");
    if (!uri) return plugin_error("uri 가 없습니다");
    std::string path = file_uri_to_path(kHostStyle, *uri);
    // Before anything touches the share.
    if (is_network_path(kHostStyle, path) && !app.state<Allowed>().is_allowed_key(path))
        return plugin_error("네트워크 경로는 열어 본 문서만 위치를 보여 줍니다");
    if (Status shown = reveal_in_file_manager(*app.state<Native>().shell, path); !shown.ok()) return plugin_error(shown.error().message);
    return Outcome::success(Json::object());
}

}  // namespace kova::native
