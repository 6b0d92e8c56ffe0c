#pragma once
// The shell's answer to "what opens .<ext>": the program identifier and the opening application's name,
// read from the current user's registry store the way the Windows shell reads its association keys.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "registry.hpp"

namespace kova::shellreg {

enum class AssocString { ProgId, FriendlyAppName };

// Absent when the shell knows nothing, or only blanks.
using AssocQuery = std::function<std::optional<std::string>(std::string_view ext, AssocString kind)>;

// ProgId: the user's choice under Explorer\FileExts\.<ext>\UserChoice, else the default value of
// Software\Classes\.<ext>. FriendlyAppName: FriendlyAppName of the identifier's shell\open or of its own
// key, else that of Applications\<program> for the program its open command starts.
AssocQuery registry_assoc_query(registry::Hive hive);

// A shell string as the caller sees it: cut at the first NUL, refused when it does not fit 1,024 UTF-16
// units, invalid UTF-8 replaced, trimmed of Unicode white space; absent when nothing is left.
std::optional<std::string> shell_text(std::string_view raw);

}  // namespace kova::shellreg
