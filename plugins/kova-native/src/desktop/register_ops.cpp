/*
 * Connects the in-memory registers with the file system: paths are canonicalised here, then
 * recorded or compared. The app-temp test and the clean-up of save copies share one cached
 * canonical root. The recent list is held apart from the allowed paths, so noting a recent
 * document does not by itself allow it.
 */
#include "register_ops.hpp"

#include <unistd.h>

#include "../lib/allowed.hpp"
#include "../lib/native.hpp"
#include "fs.hpp"

namespace kova::native {

namespace {

// The canonical root, worked out on first success; a failure is not kept, so the next call tries again.
const std::string* temp_root(fw::App& app, Allowed& allowed) {
    if (const std::string* root = allowed.temp_root()) return root;
    auto canonical = canonicalize(app.app_cache_dir());
    if (!canonical) return nullptr;
    // Another thread may have stored its root first; the pointer is then to that one, and it stays
    // valid as long as the Allowed object.
    return &allowed.store_temp_root(std::move(*canonical));
}

}  // namespace

bool is_in_app_temp_dir(fw::App& app, const std::string& path) {
    // Tested on the text first, because canonicalize would already reach out to the share.
    if (is_network_path(kHostStyle, path)) return false;
    auto canonical = canonicalize(path);
    return canonical && is_canonical_in_app_temp_dir(app, *canonical);
}

bool is_canonical_in_app_temp_dir(fw::App& app, const std::string& canonical) {
    const std::string* root = temp_root(app, app.state<Allowed>());
    return root && path_within(kHostStyle, canonical, *root);
}

void remember_picked_path(fw::App& app, const std::string& path) {
    auto& allowed = app.state<Allowed>();
    // The key goes in even when canonicalize fails, so a picked path that cannot be resolved now
    // is still known by its text.
    allowed.add_key(path);
    if (auto canonical = canonicalize(path)) allowed.allow_path(std::move(*canonical));
}

void remember_recent_path(fw::App& app, const std::string& uri) {
    std::string path = file_uri_to_path(kHostStyle, uri);
    if (path.empty() || holds_nul(path) || is_network_path(kHostStyle, path)) return;
    std::vector<std::string> keys{normalize_path_key(kHostStyle, path)};
    // A document reached through a link gets two keys, its own text and its target, so it is
    // recognised later by either.
    if (auto canonical = canonicalize(path)) keys.push_back(normalize_path_key(kHostStyle, display_path(kHostStyle, *canonical)));
    app.state<Native>().recent.with([&](auto& recent) { recent.insert(keys.begin(), keys.end()); });
}

bool is_recent_path(fw::App& app, const std::string& path, const std::string& canonical) {
    const std::string a = normalize_path_key(kHostStyle, path);
    const std::string b = normalize_path_key(kHostStyle, display_path(kHostStyle, canonical));
    return app.state<Native>().recent.with([&](auto& recent) { return recent.count(a) || recent.count(b); });
}

// With root "/c", "/c/out/17/a.docx" has the folder "/c/out/17" and above it "/c/out", so it is
// removed; "/c/out/a.docx" has "/c" there and stays. The test uses the canonical path, so a link
// cannot make a file elsewhere look like a copy.
void discard_save_copy(fw::App& app, const std::string& source) {
    const std::string* root = temp_root(app, app.state<Allowed>());
    auto canonical = canonicalize(source);
    if (!root || !canonical) return;
    auto folder = parent_folder(*canonical);
    auto out = folder ? parent_folder(*folder) : std::nullopt;
    if (!out || !same_path(kHostStyle, *out, *root + "/out")) return;
    ::unlink(canonical->c_str());
    ::rmdir(folder->c_str());  // only when nothing else is in it
}

}  // namespace kova::native
