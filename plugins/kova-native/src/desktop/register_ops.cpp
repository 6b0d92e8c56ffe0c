#include "register_ops.hpp"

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
    return &allowed.store_temp_root(std::move(*canonical));
}

}  // namespace

bool is_in_app_temp_dir(fw::App& app, const std::string& path) {
    if (is_network_path(kHostStyle, path)) return false;
    const std::string* root = temp_root(app, app.state<Allowed>());
    if (!root) return false;
    auto canonical = canonicalize(path);
    return canonical && path_within(kHostStyle, *canonical, *root);
}

void remember_picked_path(fw::App& app, const std::string& path) {
    auto& allowed = app.state<Allowed>();
    allowed.add_key(path);
    if (auto canonical = canonicalize(path)) allowed.allow_path(std::move(*canonical));
}

}  // namespace kova::native
