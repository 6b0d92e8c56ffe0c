#pragma once
// The registration as a freedesktop desktop sees it: an application entry per product under
// $XDG_DATA_HOME/applications, the product icons in the hicolor theme, a shared-mime-info package for the
// types a system may not know, and the desktop's caches refreshed. Whatever it adds is listed in a record
// of its own, so that the removal takes away exactly that and puts back the defaults it changed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assoc_query.hpp"
#include "kova/result.hpp"

namespace kova::shellreg {

using kova::Status;

struct DesktopEnv {
    std::filesystem::path data_home;    // XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path config_home;  // XDG_CONFIG_HOME, else ~/.config
    std::string exe_path;
};
// Nothing when neither the variables nor HOME give absolute folders.
std::optional<DesktopEnv> current_desktop_env(std::string exe_path);

// The MIME type a desktop knows the extension by (lower case, no dot); empty when it has none.
std::string_view mime_type_of(std::string_view ext);
// The package that teaches the desktop HWP, HWPX, HWPML, the Ichitaro family, Hancell and Hanshow.
std::string mime_package();

// Writes the entries, icons and package and refreshes the caches with the desktop's own tools where they
// are installed; the first failure to write is the answer (what was written stays recorded).
Status install_on_desktop(const DesktopEnv& env);
// Puts back the defaults that make_default_on_desktop changed and removes what install_on_desktop added;
// nothing else is touched and no failure stops it.
void remove_from_desktop(const DesktopEnv& env);

// Whether our entries and package are in place.
bool installed_on_desktop(const DesktopEnv& env);

// The desktop's answers for these extensions: each one's default application entry (`xdg-mime query
// default` of its type, all asked at once) and that entry's name as the desktop shows it.
AssocQuery desktop_assoc_query(const std::vector<std::string>& exts);
// Makes our entry the default for each extension's type with `xdg-mime default`, after remembering the
// user's own default line for each type. Extensions outside the table are passed over.
Status make_default_on_desktop(const DesktopEnv& env, const std::vector<std::string>& exts);

}  // namespace kova::shellreg
