/*
 * Tests how permission grants become an access table and how a command call is looked up in it.
 * The first tests cover label patterns and the exact contents of the program's own table; the
 * later ones build capabilities by hand to reach remote pages, denials and grants that cannot be
 * resolved. Lookups go through resolve_command_access(), which takes a key of the form
 * plugin:name|command and a caller. The tests build their own tables and manifests, so a change
 * made in one does not reach another.
 */
#include <gtest/gtest.h>

#include <set>

#include "access.hpp"

using namespace kova::context;

namespace {

// Combines the program's one capability with the full set of manifests, so the tests that use it
// see the grants of the program itself.
AccessTable program_table() { return resolve_access({app_capability()}, make_manifests()); }

// The keys are written out here instead of being taken from make_manifests(), so a change to a
// default set or to the capability shows up as a difference. The window group is the 28 defaults
// plus close, minimize, set_title, start_dragging and toggle_maximize, 33 in all.
std::set<std::string> expected_keys() {
    const std::map<std::string, std::vector<std::string>> groups = {
        {"app", {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener",
                 "supports_multiple_windows", "version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"kova-native", {"export_to_uri", "import_uri", "open_url", "pick_file", "reveal", "save_as", "set_bars"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                    "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                    "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
                    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
                    "scene_identifier", "set_title", "start_dragging", "theme", "title", "toggle_maximize"}},
    };
    std::set<std::string> keys;
    for (const auto& [plugin, commands] : groups)
        for (const auto& c : commands) keys.insert("plugin:" + plugin + "|" + c);
    return keys;
}

}  // namespace

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A star may stand for nothing, so "doc-*" accepts "doc-" and "*" accepts an empty label. For
    // "a*b*c" against "abcabc" the second star has to take "cab"; a matcher that settled for the
    // first c would stop with text left over. Without a star the whole label must be equal, which
    // is why "main" refuses "mainframe".
    const Case cases[] = {
        {"main", "main", true},      {"main", "Main", false},       {"main", "main-2", false},
        {"main", "mainframe", false}, {"main", "", false},          {"doc-*", "doc-", true},
        {"doc-*", "doc-1", true},    {"doc-*", "doc-42", true},     {"doc-*", "document-1", false},
        {"doc-*", "Doc-1", false},   {"doc-*", "xdoc-1", false},    {"*", "", true},
        {"*", "anything", true},     {"a*b*c", "aXbYc", true},      {"a*b*c", "abcabc", true},
        {"a*b*c", "aXbYcZ", false},  {"*-end", "the-end", true},    {"**", "x", true},
        {"", "", true},              {"", "x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(AccessTable, HoldsExactlyTheGrantedKeysWithLocalEntriesForBothPatterns) {
    const auto table = program_table();
    std::set<std::string> keys;
    size_t entries = 0;
    for (const auto& [key, list] : table.allowed) {
        keys.insert(key);
        entries += list.size();
        for (const auto& e : list) {
            // Each entry must be equal to this one value, including the order of the patterns,
            // with "doc-*" before "main".
            EXPECT_EQ(e, (AccessEntry{{true, ""}, {"doc-*", "main"}, {}, std::nullopt})) << key;
        }
    }
    EXPECT_EQ(keys, expected_keys());
    EXPECT_EQ(table.allowed.size(), 104u);
    // One key has two entries and the other 103 have one, which makes 105. Both entries of
    // is_maximized passed the equality check above, so equal entries are kept side by side and not
    // merged.
    EXPECT_EQ(entries, 105u);
    EXPECT_EQ(table.allowed.at("plugin:window|is_maximized").size(), 2u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    EXPECT_FALSE(table.app_manifest);
    // The updater does have a manifest, which shows that a manifest alone grants nothing until a
    // capability names its permissions.
    for (const auto& key : keys) EXPECT_EQ(key.find("plugin:updater|"), std::string::npos);
}

TEST(AccessTable, ResolvesPerCallerAndKey) {
    const auto table = program_table();
    struct Case {
        const char* key;
        const char* window;
        bool local;
        size_t entries;  // 0: none
    };
    // The close rows vary the caller's label against "main" and "doc-*". The rows with a capital
    // W, a trailing space and an extra "|" part show that keys are compared whole and by exact
    // case. set_size has a manifest entry but no grant, so it finds nothing.
    const Case cases[] = {
        {"plugin:window|close", "main", true, 1},
        {"plugin:window|close", "doc-42", true, 1},
        {"plugin:window|close", "doc-", true, 1},
        {"plugin:window|set_size", "main", true, 0},
        {"plugin:window|is_maximized", "doc-1", true, 2},
        {"plugin:window|close", "Main", true, 0},
        {"plugin:window|close", "main-2", true, 0},
        {"plugin:window|close", "mainframe", true, 0},
        {"plugin:window|close", "document-1", true, 0},
        {"plugin:kova-native|import_uri", "doc-7", true, 1},
        {"plugin:kova-native|nope", "main", true, 0},
        {"plugin:updater|check", "main", true, 0},
        {"plugin:updater|download_and_install", "main", true, 0},
        {"plugin:tray|new", "main", true, 1},
        {"plugin:Window|close", "main", true, 0},
        {"plugin:window|close ", "main", true, 0},
        {"plugin:window|close|extra", "main", true, 0},
        {"plugin:window|close", "main", false, 0},
        {"recent_list", "main", true, 0},
    };
    for (const auto& c : cases) {
        // The same label is given for the window and the webview, so these cases do not tell the
        // two apart. A caller that is not local also needs an origin.
        auto r = resolve_command_access(table, c.key, Caller{c.window, c.window, c.local, c.local ? "" : "https://example.com"});
        // No result and an empty list both count as 0.
        EXPECT_EQ(r ? r->size() : 0u, c.entries) << c.key << " from " << c.window << (c.local ? "" : " (remote)");
    }
}

TEST(AccessTable, WebviewPatternsRemoteOriginsAndDenialsResolveAsTheyShould) {
    // With no window patterns, this capability can match only through the webview label; the
    // callers below therefore use "any" as their window. As local is false, even the viewer
    // webview gets nothing when its page is a local one.
    Capability remote;
    remote.webviews = {"viewer"};
    remote.local = false;
    remote.remote_urls = {"https://*.example.com"};
    remote.permissions = {"core:app:allow-version"};
    Capability denying;
    denying.windows = {"*"};
    // The default set of kova-native covers all seven of its commands, reveal among them, so
    // reveal is both allowed and denied here, while open_url is only allowed.
    denying.permissions = {"kova-native:default", "kova-native:deny-reveal"};
    const auto table = resolve_access({remote, denying}, make_manifests());

    auto count = [&](const char* key, Caller caller) {
        auto r = resolve_command_access(table, key, caller);
        return r ? r->size() : 0u;
    };
    // The four calls change one thing at a time: a matching origin, an origin outside the pattern,
    // a local page, and another webview label.
    EXPECT_EQ(count("plugin:app|version", {"any", "viewer", false, "https://docs.example.com"}), 1u);
    EXPECT_EQ(count("plugin:app|version", {"any", "viewer", false, "https://example.org"}), 0u);
    EXPECT_EQ(count("plugin:app|version", {"any", "viewer", true, ""}), 0u);
    EXPECT_EQ(count("plugin:app|version", {"any", "other", false, "https://docs.example.com"}), 0u);
    // A denial wins over an allowance of the same command.
    EXPECT_EQ(count("plugin:kova-native|reveal", {"main", "main", true, ""}), 0u);
    EXPECT_EQ(count("plugin:kova-native|open_url", {"main", "main", true, ""}), 1u);
}

TEST(AccessTable, UnresolvableGrantsAreRefusedWhenTheTableIsBuilt) {
    auto manifests = make_manifests();
    // In turn: a manifest that does not exist, a permission that its manifest lacks, and a name
    // with no manifest part.
    for (const char* bad : {"nothing:default", "core:window:allow-fly", "no-manifest-part"}) {
        Capability c;
        c.windows = {"main"};
        c.permissions = {bad};
        EXPECT_THROW(resolve_access({c}, manifests), std::runtime_error) << bad;
    }
    // A set that lists itself has to be reported as an error; expanding it without a check for
    // cycles would never end. Only this test's copy of the manifests is changed.
    manifests["kova-native"].sets["loop"] = {"loop", "", {"loop"}};
    Capability c;
    c.windows = {"main"};
    c.permissions = {"kova-native:loop"};
    EXPECT_THROW(resolve_access({c}, manifests), std::runtime_error);
}
