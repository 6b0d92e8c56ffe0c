#include "remote_assets.hpp"

#include <utility>

#include "app.hpp"

namespace kova::desktop {

RemoteAssets::RemoteAssets(std::unique_ptr<fw::AssetProvider> inner, std::unique_ptr<HttpClient> client)
    : inner_(std::move(inner)), cache_(std::move(client)) {}

void RemoteAssets::setup(fw::App& app) {
    inner_->setup(app);
    note_local_folder(app.app_cache_dir());
}

void RemoteAssets::note_local_folder(const std::filesystem::path& local_app_folder) {
    if (local_app_folder.empty()) return;  // unknown: remote files then fail and the table alone serves
    cache_.set_folder(local_app_folder / "remote");
}

const std::optional<RemoteManifest>& RemoteAssets::manifest() const {
    // Read once per run, on the first miss; other misses wait for it, later ones read without a lock.
    std::call_once(manifest_once_, [this] { manifest_ = load_remote_manifest(*inner_); });
    return manifest_;
}

std::optional<fw::Bytes> RemoteAssets::get(std::string_view key) const {
    if (auto embedded = inner_->get(key)) return embedded;
    const auto& m = manifest();
    if (!m) return std::nullopt;
    size_t start = key.find_first_not_of('/');
    std::string_view path = start == std::string_view::npos ? std::string_view{} : key.substr(start);
    const std::string prefix = "v/" + m->build + "/";
    if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string_view rel = path.substr(prefix.size());
    if (rel.empty()) return std::nullopt;  // the build folder itself
    auto file = m->files.find(std::string(rel));
    if (file == m->files.end()) return std::nullopt;
    // A failure is a miss: the page server asks its next key and finally serves the index page.
    Result<fw::Bytes> got = cache_.fetch(*m, file->first, file->second);
    if (!got) return std::nullopt;
    return std::move(*got);
}

void RemoteAssets::iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const {
    inner_->iter(fn);
}

std::vector<fw::HashSource> RemoteAssets::page_csp_sources(std::string_view key) const {
    return inner_->page_csp_sources(key);
}

void install_remote_assets(std::unique_ptr<fw::AssetProvider>& slot) {
    auto inner = std::exchange(slot, std::make_unique<EmptyAssets>());
    slot = std::make_unique<RemoteAssets>(std::move(inner));
}

}  // namespace kova::desktop
