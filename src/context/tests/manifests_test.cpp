/*
 * Pins down the permission tables that the access rules are resolved from. The first tests look at
 * the manifests alone: their names, the shape of each permission, the counts and the default sets.
 * The last one passes a default set through resolve_access and checks the command keys that come
 * out. The counts are tied together, so adding a command or changing a default set means updating
 * several of these tests.
 */
#include <gtest/gtest.h>

#include "access.hpp"
#include "manifests.hpp"

using namespace kova::context;

namespace {
// A manifest without a default set gives an empty list, so callers can compare or count without a
// check of their own.
std::vector<std::string> default_names(const Manifest& m) { return m.default_set ? m.default_set->permissions : std::vector<std::string>{}; }
}  // namespace

TEST(Manifests, TwelveInByteOrder) {
    const auto map = make_manifests();
    std::vector<std::string> names;
    for (const auto& [name, m] : map) names.push_back(name);
    // In byte order a name comes before the longer names it begins, so "core" stands ahead of
    // "core:app".
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                               "core:resources", "core:tray", "core:webview", "core:window",
                                               "kova-native", "updater"}));
}

TEST(Manifests, EveryPermissionNamesOneCommandAndComesInAllowDenyPairs) {
    for (const auto& [name, m] : make_manifests()) {
        // The lines below dereference the default set, so a missing one has to end the test here.
        ASSERT_TRUE(m.default_set) << name;
        EXPECT_EQ(m.default_set->identifier, "default");
        EXPECT_EQ(m.default_set->description, "");
        EXPECT_TRUE(m.sets.empty()) << name;
        EXPECT_FALSE(m.global_scope_schema) << name;
        bool seen_deny = false;
        for (const auto& [id, p] : m.permissions) {
            EXPECT_EQ(p.identifier, id);
            // The two lists together hold one command, so a permission either allows it or denies
            // it and does not mix the two.
            EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << name << " " << id;
            EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version) << id;
            const bool allow = id.rfind("allow-", 0) == 0;
            EXPECT_TRUE(allow || id.rfind("deny-", 0) == 0) << id;
            // Once a deny- identifier has been seen, no allow- may follow: all allow- entries come
            // first within a manifest.
            EXPECT_FALSE(allow && seen_deny) << "allow- after deny- in " << name;
            seen_deny |= !allow;
            const std::string command = allow ? p.allow[0] : p.deny[0];
            // The identifier is derived from the command, as in "allow-import-uri" for import_uri.
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + permission_stem(command));
            // The twin has the same stem under the opposite prefix and must name the same command
            // in its opposite list.
            const auto twin = m.permissions.find((allow ? "deny-" : "allow-") + permission_stem(command));
            ASSERT_NE(twin, m.permissions.end()) << id;
            EXPECT_EQ(allow ? twin->second.deny : twin->second.allow, std::vector<std::string>{command});
        }
    }
}

TEST(Manifests, CommandCountsAndDefaultSets) {
    struct Case {
        const char* manifest;
        size_t commands;
        size_t defaults;
    };
    // Each command yields an allow- and a deny- permission, so core:app with 16 commands has 32.
    // "core" has no commands of its own; its nine defaults name the default sets of other
    // manifests.
    const Case cases[] = {
        {"core", 0, 9},          {"core:app", 16, 8},   {"core:event", 4, 4},    {"core:image", 5, 5},
        {"core:menu", 22, 22},   {"core:path", 8, 8},   {"core:resources", 1, 1}, {"core:tray", 12, 12},
        {"core:webview", 18, 4}, {"core:window", 79, 28}, {"kova-native", 7, 7}, {"updater", 4, 4},
    };
    const auto map = make_manifests();
    for (const auto& c : cases) {
        const Manifest& m = map.at(c.manifest);
        EXPECT_EQ(m.permissions.size(), 2 * c.commands) << c.manifest;
        EXPECT_EQ(default_names(m).size(), c.defaults) << c.manifest;
    }
    EXPECT_EQ(default_names(map.at("core")),
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(default_names(map.at("updater")),
              (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    // Window-changing commands stay out of the window default set; the toggle used by a double-click is in.
    const auto window = default_names(map.at("core:window"));
    for (const char* changing : {"allow-close", "allow-minimize", "allow-set-title", "allow-start-dragging", "allow-toggle-maximize", "allow-set-size"})
        EXPECT_EQ(std::count(window.begin(), window.end(), changing), 0) << changing;
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
    EXPECT_EQ(std::count(window.begin(), window.end(), "allow-is-maximized"), 1);
}

TEST(Manifests, KovaNativeDefaultSetFollowsTheDeclaredCommandOrder) {
    // The map is held in a variable because m refers into it; a temporary would be gone after the
    // next line.
    const auto manifests = make_manifests();
    const Manifest& m = manifests.at("kova-native");
    EXPECT_EQ(default_names(m),
              (std::vector<std::string>{"allow-import-uri", "allow-export-to-uri", "allow-save-as", "allow-pick-file",
                                        "allow-set-bars", "allow-open-url", "allow-reveal"}));
    std::vector<std::string> ids;
    for (const auto& [id, p] : m.permissions) ids.push_back(id);
    // The permissions are listed alphabetically while the default set keeps its declared order:
    // import-uri leads there, export-to-uri here.
    const std::vector<std::string> sorted = {"export-to-uri", "import-uri", "open-url", "pick-file",
                                             "reveal",        "save-as",    "set-bars"};
    std::vector<std::string> expected;
    for (const char* kind : {"allow-", "deny-"})
        for (const auto& s : sorted) expected.push_back(kind + s);
    EXPECT_EQ(ids, expected);
}

TEST(Manifests, DefaultGrantsExpandToTheirCommands) {
    const auto map = make_manifests();
    // Grants one permission to the window "main" and returns the allowed commands by key, the way
    // a capability would.
    auto keys_of = [&](const std::string& granted) {
        Capability cap;
        cap.windows = {"main"};
        cap.permissions = {granted};
        return resolve_access({cap}, map).allowed;
    };
    auto core = keys_of("core:default");
    // The nine nested sets are expanded too; 92 is the sum of the per-plugin counts below.
    EXPECT_EQ(core.size(), 92u);
    std::map<std::string, size_t> per_plugin;
    for (const auto& [key, entries] : core) {
        // With one capability and no command granted twice, each key has a single entry.
        EXPECT_EQ(entries.size(), 1u) << key;
        // Skips the seven characters of "plugin:" and stops before the bar: in
        // "plugin:window|title" the bar is at 13, so six characters, "window", remain.
        per_plugin[key.substr(7, key.find('|') - 7)]++;
    }
    EXPECT_EQ(per_plugin, (std::map<std::string, size_t>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
                                                         {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}}));

    auto native = keys_of("kova-native:default");
    std::vector<std::string> keys;
    for (const auto& [key, entries] : native) keys.push_back(key);
    // The keys carry the command names with underscores, not the hyphenated stems of the
    // permissions.
    EXPECT_EQ(keys, (std::vector<std::string>{"plugin:kova-native|export_to_uri", "plugin:kova-native|import_uri",
                                              "plugin:kova-native|open_url", "plugin:kova-native|pick_file",
                                              "plugin:kova-native|reveal", "plugin:kova-native|save_as",
                                              "plugin:kova-native|set_bars"}));
}
