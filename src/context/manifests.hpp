#pragma once
// Permission manifests: for each plugin whose commands a page can invoke, the permissions that allow or
// deny each command and the plugin's default set.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova::context {

struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allow;  // command names
    std::vector<std::string> deny;
    std::optional<std::vector<nlohmann::json>> scope_allow, scope_deny;
    std::optional<std::vector<std::string>> platforms;  // absent: every platform
    std::optional<uint32_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // "<id>" names a permission or set of the same manifest, "<manifest>:<id>" one of another.
    std::vector<std::string> permissions;
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;  // byte order: every allow- before every deny-
    std::map<std::string, PermissionSet> sets;
    std::optional<nlohmann::json> global_scope_schema;
};

using ManifestMap = std::map<std::string, Manifest>;

// The twelve manifests: core and its nine plugins, kova-native, updater.
ManifestMap make_manifests();

// "export_to_uri" -> "export-to-uri", the command's part of its permission identifiers.
std::string permission_stem(const std::string& command);

}  // namespace kova::context
