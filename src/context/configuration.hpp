#pragma once
// The configuration compiled into the program: identity, the rules the pages run under, build and
// packaging settings, the updater's settings, and the package information.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "semver.hpp"

namespace kova::context {

using Json = nlohmann::json;

// How pages reach the host: directly, with no isolation frame in between.
enum class PagePattern { Brownfield };

struct AppConfiguration {
    // Identity
    std::string product_name;
    std::string version;
    std::string identifier;

    // Windows and pages. No window is declared: the host creates every window at run time.
    size_t declared_windows = 0;
    bool inject_global_interface = true;  // top-level pages only
    std::string csp;
    std::optional<std::string> dev_csp;
    std::vector<std::string> csp_exempt;  // directives the page server leaves as configured
    bool freeze_prototype = false;
    PagePattern pattern = PagePattern::Brownfield;
    bool asset_protocol = false;  // no URL scheme reaches the user's files
    std::vector<std::string> asset_protocol_scope;
    std::map<std::string, std::string> extra_headers;
    std::vector<std::string> capabilities;  // the one capability is compiled into the access table
    bool tray_icon = false;
    bool macos_private_api = false;
    bool linux_app_identity = false;

    // Build
    std::string frontend_dist;
    std::optional<std::string> dev_url;

    // Packaging
    std::vector<std::string> bundle_icons;

    // Plugin settings by plugin name; the updater reads "updater".
    std::map<std::string, Json> plugins;
};

struct AppPackageInfo {
    std::string name;
    semver::Version version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Names derived from the identifier: the per-user folders and the single-instance guard's objects.
struct DerivedNames {
    std::string user_folder;       // subfolder of the roaming and the local application-data folders
    std::string instance_lock;     // identifier + "-sim"
    std::string instance_class;    // identifier + "-sic"
    std::string instance_window;   // identifier + "-siw"
};

AppConfiguration make_configuration();
// Throws std::runtime_error when the configured version is not a semantic version.
AppPackageInfo make_package_info(const AppConfiguration& configuration);
DerivedNames derived_names(const std::string& identifier);

}  // namespace kova::context
