#pragma once
// The native file bridge as the host sees it: the plugin, its register of allowed paths and the path
// checks and file description the host calls directly. Paths are the program's POSIX forms.
#include "../desktop/file_dialogs.hpp"
#include "../desktop/import.hpp"
#include "../desktop/register_ops.hpp"
#include "allowed.hpp"
#include "native.hpp"
#include "outcome.hpp"
#include "path_forms.hpp"
#include "plugin.hpp"

namespace kova::native {

// The host's forms of the path rules.
inline std::string file_uri_to_path(std::string_view text) { return file_uri_to_path(kHostStyle, text); }
inline std::string display_path(std::string_view path) { return display_path(kHostStyle, path); }
inline std::string normalize_path_key(std::string_view text) { return normalize_path_key(kHostStyle, text); }
inline bool is_network_path(std::string_view path) { return is_network_path(kHostStyle, path); }

// The extensions the open check admits, from the table the plugin was built with.
inline const std::unordered_set<std::string>& supported_extensions(fw::App& app) {
    return app.state<Native>().extensions.get();
}

inline bool is_allowed_path(fw::App& app, std::string_view canonical) {
    return app.state<Allowed>().is_allowed_path(canonical);
}

}  // namespace kova::native
