#pragma once
// What the page server asks of whoever holds the front end's files.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova::fw {

class App;
using Bytes = std::vector<uint8_t>;

struct HashSource {
    enum class Kind { Script, Style } kind = Kind::Script;
    std::string text;  // "'sha256-...'"
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void setup(App& app) {}
    virtual std::optional<Bytes> get(std::string_view key) const = 0;
    // Every entry with its stored bytes, in the provider's own order.
    virtual void iter(const std::function<void(std::string_view key, std::span<const uint8_t> stored)>& fn) const = 0;
    virtual std::vector<HashSource> page_csp_sources(std::string_view key) const = 0;
};

// Serves a folder of the disk; for tests and for development builds.
class FolderAssets final : public AssetProvider {
public:
    explicit FolderAssets(std::string root);
    std::optional<Bytes> get(std::string_view key) const override;
    void iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const override;
    std::vector<HashSource> page_csp_sources(std::string_view key) const override;

private:
    std::string root_;
};

}  // namespace kova::fw
