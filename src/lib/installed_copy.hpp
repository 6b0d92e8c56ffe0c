#pragma once
// Whether this copy of the program was installed, and whether its shell registration still names it.
#include <string_view>

#include "registry.hpp"

namespace kova::host {

// An entry named "uninstall.exe" beside the executable marks an installed copy; for a bare executable
// name (no folder) it is looked for in the working folder.
bool is_installed_copy(std::string_view exe_path);

// Fresh only when the DOCX program identifier's open command equals `open_command` byte for byte and the
// "KOVA Suite" value under Software\RegisteredApplications reads as text; any failure counts as stale.
bool registration_is_fresh(const registry::Hive& hive, std::string_view open_command);

}  // namespace kova::host
