#include "recent.hpp"

#include <fcntl.h>

#include <algorithm>

#include "fs_ops.hpp"
#include "lib/kova_native.hpp"

namespace kova::stores {

namespace {

// Deeper values are refused: writing one out recurses once per level.
constexpr size_t kMaxDepth = 256;

bool too_deep(const fw::Json& value) {
    std::vector<std::pair<const fw::Json*, size_t>> todo{{&value, 1}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (!v->is_structured()) continue;
        if (depth > kMaxDepth) return true;
        for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
    }
    return false;
}

// The folder, made when missing.
Result<std::string> recent_folder(fw::App& app, const StorePaths& paths) {
    auto dir = paths.data_dir(app);
    if (!dir) return dir;
    if (int e = make_folders(*dir)) return os_failure(e);
    return dir;
}

bool same_uri(const fw::Json& element, const std::string& uri) {
    if (!element.is_object()) return false;
    auto it = element.find("uri");
    return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == uri;
}

void drop_uri(std::vector<fw::Json>& list, const std::string& uri) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const fw::Json& e) { return same_uri(e, uri); }), list.end());
}

host::Answer save_recent(fw::App& app, const StorePaths& paths, std::vector<fw::Json> list) {
    auto dir = recent_folder(app, paths);
    if (!dir) return host::failure(dir.error().message);
    auto folder = open_folder(*dir);
    if (!folder) return host::failure(folder.error().message);
    // Object members come out in byte order of their keys: the JSON objects keep them sorted.
    std::string text = fw::Json(std::move(list)).dump();
    int e = replace_atomic(folder->get(), "recent.json", "recent.json.tmp",
                           reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (e) return host::failure(os_text(e));
    return host::json_answer(nullptr);
}

}  // namespace

std::vector<fw::Json> load_recent(fw::App& app, const StorePaths& paths) {
    auto dir = recent_folder(app, paths);
    if (!dir) return {};
    Fd fd(::open((*dir + "/recent.json").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {};
    auto bytes = read_whole(fd.get());
    if (!bytes) return {};
    const auto& b = *bytes;
    // The parser would skip a byte-order mark; the file format has none, so a file with one is invalid.
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return {};
    // The parser stops at a NUL as at the end of the text; in the file it is text after the array.
    if (std::find(b.begin(), b.end(), 0) != b.end()) return {};
    fw::Json parsed = fw::Json::parse(b.begin(), b.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || too_deep(parsed)) return {};
    return parsed.get<std::vector<fw::Json>>();
}

host::Answer recent_list(fw::App& app, const StorePaths& paths) { return host::json_answer(fw::Json(load_recent(app, paths))); }

host::Answer recent_put(fw::App& app, const StorePaths& paths, fw::Json entry) {
    if (!entry.is_object()) return host::failure("uri 가 없습니다");
    auto uri = entry.find("uri");
    if (uri == entry.end() || !uri->is_string()) return host::failure("uri 가 없습니다");
    if (too_deep(entry)) return host::failure("항목이 너무 깊게 중첩되어 있습니다");
    std::string key = uri->get<std::string>();
    // The list admits its files at the next start, so it takes only what the open check lets through
    // now: a page cannot hand itself a file the user never opened.
    if (app.has_state<native::Native>() && !native::may_open(app, native::file_uri_to_path(key)))
        return host::failure("열 수 없는 파일은 최근 문서에 넣지 않습니다");
    auto list = load_recent(app, paths);
    drop_uri(list, key);
    list.insert(list.begin(), std::move(entry));
    if (list.size() > kRecentLimit) list.resize(kRecentLimit);
    return save_recent(app, paths, std::move(list));
}

host::Answer recent_remove(fw::App& app, const StorePaths& paths, const std::string& uri) {
    auto list = load_recent(app, paths);
    drop_uri(list, uri);
    return save_recent(app, paths, std::move(list));
}

}  // namespace kova::stores
