/*
 * Turns capabilities into a table from command key to access entries, then judges each invoke
 * against that table. resolve_access follows granted names through sets down to single
 * permissions, which fill the allowed and denied maps. Both the entry lookup and the gate read the
 * maps through visit_grants, where a denial is tested before any grant. The table is complete
 * before make_command_gate shares it as const, so checks only read it.
 */
#include "access.hpp"

#include <algorithm>
#include <stdexcept>

namespace kova::context {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Expands one capability. It holds references to its inputs and the output table, so it must not
// outlive them.
struct Resolver {
    const ManifestMap& manifests;
    const Capability& capability;
    AccessTable& table;
    std::vector<std::string> active;  // sets being expanded, to refuse cycles

    // Gives one entry for local pages, if enabled, plus one per remote URL. With neither, the list
    // is empty and the permission reaches nobody.
    std::vector<AccessEntry> entries_for_grant() const {
        AccessEntry base;
        base.windows = capability.windows;
        base.webviews = capability.webviews;
        std::sort(base.windows.begin(), base.windows.end());
        std::sort(base.webviews.begin(), base.webviews.end());
        std::vector<AccessEntry> out;
        if (capability.local) out.push_back(base);
        for (const auto& url : capability.remote_urls) {
            AccessEntry remote = base;
            remote.origin = {false, url};
            out.push_back(std::move(remote));
        }
        return out;
    }

    void grant_permission(const std::string& manifest_name, const Permission& permission) {
        // Keys drop the "core:" prefix: manifest "core:window" with command "close" becomes
        // "plugin:window|close", while "kova-native" stays whole.
        std::string plugin = manifest_name.rfind("core:", 0) == 0 ? manifest_name.substr(5) : manifest_name;
        auto add = [&](auto& map, const std::vector<std::string>& commands) {
            for (const auto& command : commands) {
                // Entries are appended, so a command granted by two permissions keeps both sets of
                // entries.
                auto& list = map[std::string(kPluginPrefix) + plugin + "|" + command];
                for (auto& entry : entries_for_grant()) list.push_back(std::move(entry));
            }
        };
        add(table.allowed, permission.allow);
        add(table.denied, permission.deny);
    }

    void grant_set(const std::string& manifest_name, const PermissionSet& set) {
        std::string tag = manifest_name + ":" + set.identifier;
        // Only sets still being expanded count as a cycle. A set reached twice by separate
        // branches passes, because its tag is popped in between.
        if (std::find(active.begin(), active.end(), tag) != active.end())
            throw std::runtime_error("permission set includes itself: " + tag);
        active.push_back(tag);
        for (const auto& name : set.permissions) {
            // A bare name belongs to the set's own manifest; one with a colon names its manifest
            // itself.
            if (name.find(':') == std::string::npos) grant(manifest_name, name);
            else grant(name);
        }
        active.pop_back();
    }

    // "default" is tried first, then sets, then permissions, so a set hides a permission of the
    // same name.
    void grant(const std::string& manifest_name, const std::string& identifier) {
        auto m = manifests.find(manifest_name);
        if (m == manifests.end()) throw std::runtime_error("no permission manifest named " + manifest_name);
        const Manifest& manifest = m->second;
        if (identifier == "default") {
            if (!manifest.default_set) throw std::runtime_error(manifest_name + " has no default permission set");
            grant_set(manifest_name, *manifest.default_set);
        } else if (auto s = manifest.sets.find(identifier); s != manifest.sets.end()) {
            grant_set(manifest_name, s->second);
        } else if (auto p = manifest.permissions.find(identifier); p != manifest.permissions.end()) {
            grant_permission(manifest_name, p->second);
        } else {
            throw std::runtime_error("no permission " + identifier + " in " + manifest_name);
        }
    }

    void grant(const std::string& qualified) {
        // Splits at the last colon because manifest names may contain one:
        // "core:window:allow-close" gives "core:window" and "allow-close".
        size_t colon = qualified.rfind(':');
        if (colon == std::string::npos || colon == 0) throw std::runtime_error("granted name without a manifest: " + qualified);
        grant(qualified.substr(0, colon), qualified.substr(colon + 1));
    }
};

bool origin_matches(const OriginContext& origin, const Caller& caller) {
    if (origin.local != caller.local) return false;
    return origin.local || glob_match(origin.remote_pattern, caller.address);
}

// A match on either the web-view or the window label is enough; an entry with both lists empty
// selects nobody.
bool entry_selected(const AccessEntry& entry, const Caller& caller) {
    if (!origin_matches(entry.origin, caller)) return false;
    for (const auto& p : entry.webviews)
        if (glob_match(p, caller.webview)) return true;
    for (const auto& p : entry.windows)
        if (glob_match(p, caller.window)) return true;
    return false;
}

// Calls `selected` for each entry that grants the key to the caller; false when a denial applies.
template <class F>
bool visit_grants(const AccessTable& table, std::string_view key, const Caller& caller, F&& selected) {
    // Denials are compared by origin alone, without the label patterns, so one denial refuses the
    // command to every window of that origin.
    if (auto d = table.denied.find(key); d != table.denied.end())
        for (const auto& entry : d->second)
            if (origin_matches(entry.origin, caller)) return false;
    auto a = table.allowed.find(key);
    // An unknown key also gives false, and true does not promise that an entry matched. Callers
    // therefore judge by whether the callback ran.
    if (a == table.allowed.end()) return false;
    for (const auto& entry : a->second)
        if (entry_selected(entry, caller)) selected(entry);
    return true;
}

}  // namespace

// No web-view patterns or remote URLs are set, so these grants rest on the window label of local
// pages; "doc-3" matches through "doc-*".
Capability app_capability() {
    Capability c;
    c.windows = {"main", "doc-*"};
    c.local = true;
    c.permissions = {"core:default",
                     "core:window:allow-close",
                     "core:window:allow-minimize",
                     "core:window:allow-set-title",
                     "core:window:allow-start-dragging",
                     "core:window:allow-toggle-maximize",
                     "core:window:allow-is-maximized",
                     "kova-native:default"};
    return c;
}

AccessTable resolve_access(const std::vector<Capability>& capabilities, const ManifestMap& manifests) {
    AccessTable table;
    for (const auto& capability : capabilities) {
        Resolver r{manifests, capability, table, {}};
        for (const auto& name : capability.permissions) r.grant(name);
    }
    return table;
}

// Greedy match that retries from the latest star only. For "a*bc" on "abbc", the star first takes
// nothing, "b" matches, then "c" fails against the second "b"; the star grows by one character and
// "bc" fits.
bool glob_match(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Once the text is used up, only stars may remain: "doc-*" accepts "doc-", but "main" rejects
    // "mai".
    return p == pattern.size();
}

// The entries are copied, so the result stays valid apart from the table.
std::optional<std::vector<AccessEntry>> resolve_command_access(const AccessTable& table, std::string_view key,
                                                               const Caller& caller) {
    std::vector<AccessEntry> out;
    visit_grants(table, key, caller, [&](const AccessEntry& e) { out.push_back(e); });
    if (out.empty()) return std::nullopt;
    return out;
}

Status gate_command(const AccessTable& table, const fw::InvokeRequest& request) {
    // A local page's application commands pass without a look at the table; a remote page gets nothing.
    bool consult = request.cmd.compare(0, kPluginPrefix.size(), kPluginPrefix) == 0 || !request.local ||
                   table.app_manifest;
    if (!consult) return {};
    // Caller holds views, so it is used only while the request is alive.
    Caller caller{request.window_label, request.webview_label, request.local, request.origin};
    bool any = false;
    visit_grants(table, request.cmd, caller, [&](const AccessEntry&) { any = true; });
    if (any) return {};
    return fail("Command " + request.cmd + " not allowed by ACL");
}

// The returned check shares ownership of the table, keeping it alive as long as a copy of the
// check exists.
fw::AccessCheck make_command_gate(std::shared_ptr<const AccessTable> table) {
    return [table = std::move(table)](const fw::InvokeRequest& request) { return gate_command(*table, request); };
}

}  // namespace kova::context
