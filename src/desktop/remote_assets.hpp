#pragma once
// The program's asset provider: the embedded table first, then the files the remote manifest lists,
// from the local cache or downloaded once and verified.
#include <memory>
#include <mutex>
#include <optional>

#include "assets.hpp"
#include "https_client.hpp"
#include "remote_cache.hpp"
#include "remote_manifest.hpp"

namespace kova::desktop {

class RemoteAssets final : public fw::AssetProvider {
public:
    explicit RemoteAssets(std::unique_ptr<fw::AssetProvider> inner,
                          std::unique_ptr<HttpClient> client = std::make_unique<CurlClient>());

    // Notes "<local app folder>/remote" as the received-files folder; a second call changes nothing.
    void setup(fw::App& app) override;
    std::optional<fw::Bytes> get(std::string_view key) const override;
    void iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const override;
    std::vector<fw::HashSource> page_csp_sources(std::string_view key) const override;

    // The folder that setup notes, for tests that run without an application.
    void note_local_folder(const std::filesystem::path& local_app_folder);
    std::optional<std::filesystem::path> received_folder() const { return cache_.folder(); }

private:
    const std::optional<RemoteManifest>& manifest() const;

    std::unique_ptr<fw::AssetProvider> inner_;
    mutable std::once_flag manifest_once_;
    mutable std::optional<RemoteManifest> manifest_;
    mutable RemoteCache cache_;
};

// Holds the context's place while its provider is taken out and wrapped; never asked for anything.
class EmptyAssets final : public fw::AssetProvider {
public:
    std::optional<fw::Bytes> get(std::string_view) const override { return std::nullopt; }
    void iter(const std::function<void(std::string_view, std::span<const uint8_t>)>&) const override {}
    std::vector<fw::HashSource> page_csp_sources(std::string_view) const override { return {}; }
};

// Replaces the provider in `slot` (the context's) with RemoteAssets wrapped around it.
void install_remote_assets(std::unique_ptr<fw::AssetProvider>& slot);

}  // namespace kova::desktop
