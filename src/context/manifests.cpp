/*
 * Expands a table of plugins and their commands into permission manifests keyed by plugin name. A
 * command yields one allow and one deny permission, whose identifiers share a hyphenated stem, and
 * the leading commands of a plugin also enter its default set. A last manifest, core, holds no
 * permissions and only refers to other default sets by qualified name. The table is built once and
 * then only read, while make_manifests() returns a fresh map that its caller may change.
 */
#include "manifests.hpp"

namespace kova::context {

namespace {

// One plugin's commands; the first `defaults` of them, in this order, make its default set.
struct PluginCommands {
    const char* manifest;
    // A count from the front of `commands`, so adding or moving a command near that boundary
    // changes what the default set grants. With 4 for core:webview, internal_toggle_devtools is
    // the last default and create_webview is not one.
    size_t defaults;
    std::vector<const char*> commands;
};

// The framework's built-in plugins, the program's own plugin and the updater component. Each command has
// an allow- and a deny- permission; no permission covers more than one command.
const std::vector<PluginCommands>& plugin_commands() {
    // Built on the first call and kept until the process ends, which is why a reference can be
    // returned.
    static const std::vector<PluginCommands> table = {
        {"core:app", 8,
         {"version", "name", "framework_version", "identifier", "bundle_type", "register_listener", "remove_listener",
          "supports_multiple_windows", "app_show", "app_hide", "default_window_icon", "set_app_theme",
          "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store", "set_activation_policy"}},
        {"core:event", 4, {"listen", "unlisten", "emit", "emit_to"}},
        {"core:image", 5, {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"core:menu", 22,
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
          "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
        {"core:path", 8,
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
        {"core:resources", 1, {"close"}},
        {"core:tray", 12,
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
        {"core:webview", 4,
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "create_webview",
          "create_webview_window", "webview_close", "webview_hide", "webview_show", "set_webview_size",
          "set_webview_position", "set_webview_focus", "set_webview_zoom", "set_webview_background_color",
          "set_webview_auto_resize", "clear_all_browsing_data", "reparent", "print"}},
        {"core:window", 28,
         {// the default set: queries, and the toggle the frame's double-click uses
          "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
          "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
          "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
          // operations that change a window
          "close", "minimize", "set_title", "start_dragging", "toggle_maximize", "create", "destroy", "center",
          "show", "hide", "maximize", "unmaximize", "unminimize", "request_user_attention", "set_resizable",
          "set_maximizable", "set_minimizable", "set_closable", "set_decorations", "set_shadow", "set_effects",
          "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces", "set_content_protected",
          "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position", "set_fullscreen",
          "set_simple_fullscreen", "set_focus", "set_focusable", "set_enabled", "set_icon", "set_skip_taskbar",
          "set_cursor_grab", "set_cursor_visible", "set_cursor_icon", "set_cursor_position",
          "set_ignore_cursor_events", "start_resize_dragging", "set_progress_bar", "set_badge_count",
          "set_badge_label", "set_overlay_icon", "set_title_bar_style", "set_theme", "set_background_color",
          "set_prevent_overflow"}},
        // Declared in the order the plugin declares its commands.
        {"kova-native", 7, {"import_uri", "export_to_uri", "save_as", "pick_file", "set_bars", "open_url", "reveal"}},
        {"updater", 4, {"check", "download", "install", "download_and_install"}},
    };
    return table;
}

// The names are stored as given, with no check that a permission or set of that name exists.
PermissionSet default_set(std::vector<std::string> names) { return {"default", "", std::move(names)}; }

}  // namespace

// Two commands that differ only in '_' against '-' would get the same stem, and the emplace calls
// in make_manifests() would then keep just the first.
std::string permission_stem(const std::string& command) {
    std::string stem = command;
    for (char& c : stem)
        if (c == '_') c = '-';
    return stem;
}

ManifestMap make_manifests() {
    ManifestMap map;
    std::vector<std::string> core_defaults;
    for (const auto& plugin : plugin_commands()) {
        Manifest m;
        std::vector<std::string> defaults;
        // The position decides membership of the default set: core:app lists 16 commands and
        // grants the first 8, while kova-native lists 7 and grants them all.
        for (size_t i = 0; i < plugin.commands.size(); ++i) {
            const std::string command = plugin.commands[i];
            const std::string stem = permission_stem(command);
            // The initialisers follow the field order of Permission, so only the slot that holds
            // the command separates allowing (third) from denying (fourth). The command keeps its
            // underscores there: export_to_uri gives allow-export-to-uri, whose allow list holds
            // export_to_uri.
            Permission allow{"allow-" + stem, {}, {command}, {}, {}, {}, {}, {}};
            Permission deny{"deny-" + stem, {}, {}, {command}, {}, {}, {}, {}};
            // Copied here because the next statement moves the permission, identifier included,
            // into the map.
            if (i < plugin.defaults) defaults.push_back(allow.identifier);
            // The map's pair builds its key before its value, so the key is copied from the
            // identifier before the move empties it.
            m.permissions.emplace(allow.identifier, std::move(allow));
            m.permissions.emplace(deny.identifier, std::move(deny));
        }
        m.default_set = default_set(std::move(defaults));
        map.emplace(plugin.manifest, std::move(m));
    }
    // The umbrella manifest has no commands; its default set gathers the plugins' default sets.
    Manifest core;
    // The part before the last colon is a manifest key from the table, as in core:path, and
    // `default` is the set inside it. A new core plugin needs an entry here too, or core:default
    // will not include it. kova-native and updater are absent, so core:default grants nothing of
    // theirs.
    core.default_set = default_set({"core:path:default", "core:event:default", "core:window:default",
                                    "core:webview:default", "core:app:default", "core:image:default",
                                    "core:resources:default", "core:menu:default", "core:tray:default"});
    map.emplace("core", std::move(core));
    return map;
}

}  // namespace kova::context
