#pragma once
// The resolved command table and the gate that decides, for every invoke, whether the calling page may
// run the command at all.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "manifests.hpp"

namespace kova::context {

// Pages of the application's own origin, or pages of another origin whose address the pattern accepts.
struct OriginContext {
    bool local = true;
    std::string remote_pattern;
    bool operator==(const OriginContext&) const = default;
};

// One grant of one command.
struct AccessEntry {
    OriginContext origin;
    std::vector<std::string> windows;   // glob patterns over window labels, ascending
    std::vector<std::string> webviews;  // glob patterns over web-view labels, ascending
    std::optional<uint64_t> scope;
    bool operator==(const AccessEntry&) const = default;
};

struct ScopeValues {
    std::vector<nlohmann::json> allow, deny;
};

struct AccessTable {
    // Keys are command texts as pages send them ("plugin:window|close"), compared byte for byte.
    std::map<std::string, std::vector<AccessEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<AccessEntry>, std::less<>> denied;
    std::map<uint64_t, ScopeValues> command_scopes;
    std::map<std::string, std::vector<nlohmann::json>> global_scopes;
    bool app_manifest = false;  // true would put the application's own commands under the table too
};

// A grant of permissions to a set of window labels, for pages of the own origin and/or remote addresses.
struct Capability {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;  // "<manifest>:<permission or set>"
};

// The program's one capability: every window the host creates is "main" or "doc-<n>".
Capability app_capability();

// Expands every granted name through the manifests. Throws std::runtime_error on a name that no
// manifest resolves or a set that includes itself: the tables are compiled in, so that is a build fault.
AccessTable resolve_access(const std::vector<Capability>& capabilities, const ManifestMap& manifests);

// "*" stands for any run of characters; everything else for itself; the whole text must match.
bool glob_match(std::string_view pattern, std::string_view text);

struct Caller {
    std::string_view window;
    std::string_view webview;
    bool local = true;
    std::string_view address;  // the page's address when it is not local
};

// The entries that grant `key` to this caller, in table order; nothing when none does.
std::optional<std::vector<AccessEntry>> resolve_command_access(const AccessTable& table, std::string_view key,
                                                               const Caller& caller);

// The gate's steps between the invoke-key check and routing: ok admits, an error is the rejection.
Status gate_command(const AccessTable& table, const fw::InvokeRequest& request);
fw::AccessCheck make_command_gate(std::shared_ptr<const AccessTable> table);

}  // namespace kova::context
