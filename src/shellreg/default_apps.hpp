#pragma once
// The app commands `assoc_exts`, `default_apps` and `make_default_apps`: the table's extensions; for each
// extension a page names, whether this program is the one the desktop opens it with; and making it so.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assoc_query.hpp"
#include "dispatcher.hpp"

namespace kova::shellreg {

// {"installed", "items": [{"ext", "ours", "app"}]}, members in that order.
nlohmann::ordered_json query_default_apps(const std::vector<std::string>& exts, std::string_view exe_path,
                                          const AssocQuery& query);

// Whether a program identifier names this program: one of ours ("kova.suite." or the desktop entries'
// "com.veltrima.suite.", in any case), or one that
// ends in the executable's lower-cased file name right after a path separator (or is that name).
bool is_our_progid(std::string_view progid, std::string_view exe_name_lower);

// Fills the three bodies of the dispatcher, answered by the desktop (`xdg-mime`).
void add_file_type_bodies(host::AppBodies& bodies);

}  // namespace kova::shellreg
