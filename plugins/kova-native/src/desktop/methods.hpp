#pragma once
// The desktop branches of the method dispatch.
#include <optional>
#include <string>
#include <string_view>

#include "../lib/outcome.hpp"
#include "app.hpp"
#include "system_shell.hpp"

namespace kova::native {

Outcome import_uri_method(fw::App& app, const Json& payload);     // "importUri"
Outcome export_to_uri_method(fw::App& app, const Json& payload);  // "exportToUri"
Outcome save_as_method(fw::App& app, const Json& payload);        // "saveAs"
Outcome pick_file_method(fw::App& app, const Json& payload);      // "pickFile"
Outcome reveal_method(fw::App& app, const Json& payload);         // "reveal"
Outcome open_url_method(fw::App& app, const Json& payload);       // "openUrl"

// Shows the nearest existing item at or above an absolute path; the failure text when it cannot.
Status reveal_in_file_manager(SystemShell& shell, const std::string& path);

// One of the five prefixes, exactly, and no control character.
bool openable_url(std::string_view url);

}  // namespace kova::native
