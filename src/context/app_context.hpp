#pragma once
// The one record the host builds at start-up before any window exists: configuration, asset provider,
// default window icon, package information, permission tables and the pages' global scripts.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "access.hpp"
#include "app.hpp"
#include "configuration.hpp"
#include "icon.hpp"
#include "manifests.hpp"

namespace kova::context {

struct AppContext {
    AppConfiguration configuration;
    std::unique_ptr<fw::AssetProvider> assets;
    std::optional<IconImage> default_window_icon;
    std::optional<fw::Bytes> app_icon;  // none: the windows carry the default icon
    AppPackageInfo package_info;
    PagePattern pattern = PagePattern::Brownfield;
    ManifestMap manifests;
    std::shared_ptr<const AccessTable> access;  // shared with the command gate for the life of the app
    std::map<uint64_t, ScopeValues> command_scope_cache;
    std::map<std::string, std::vector<nlohmann::json>> global_scope_cache;
    // Added to every top-level page in this order: the framework's global interface, then the updater's.
    std::vector<std::string_view> global_scripts;
};

// Throws when a step fails (the version does not parse, the tables do not resolve).
AppContext build_app_context(std::unique_ptr<fw::AssetProvider> assets);

// What the framework's builder takes from the context. The framework injects its own global interface
// (with this run's key) ahead of AppConfig::global_scripts, so only the scripts after it go there.
fw::AppConfig framework_config(const AppContext& context);

// The default icon as a state slot, for whoever creates windows.
struct DefaultWindowIcon {
    std::optional<IconImage> image;
};

}  // namespace kova::context
