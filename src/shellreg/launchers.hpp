#pragma once
// The Start-menu shortcuts: one freedesktop launcher per product in "Microsoft/Windows/Start Menu/Programs"
// under the folder that APPDATA names, each starting the program with --app <product>.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kova/result.hpp"

namespace kova::shellreg {

using kova::Error;
using kova::fail;
using kova::Status;

constexpr std::array<std::string_view, 4> kProducts{"writer", "spread", "present", "pdf"};

// Writes `text` beside `file` under a fresh name and moves it into place, so a reader never sees half of
// it; the system's error text on failure.
Status write_file_whole(const std::filesystem::path& file, const std::string& text);

// The launchers' folder; nothing when APPDATA is unset, empty or relative (a relative folder would land
// wherever the program happens to run). The folder is never created.
std::optional<std::filesystem::path> start_menu_folder(const std::optional<std::string>& appdata);

// The launcher's text for a product, starting `exe_path`.
std::string desktop_entry(std::string_view exe_path, std::string_view product);

// The desktop's application entry for a product: started with --app <product> and the files it is given,
// offered for `mime_types`, named in English, Korean and Japanese, its icon taken from the icon theme.
std::string application_entry(std::string_view exe_path, std::string_view product, const std::vector<std::string>& mime_types);
// Its file name, which is also its identity on the desktop: com.veltrima.suite.<product>.desktop.
std::string application_entry_name(std::string_view product);

// Creates (or replaces) the four launchers, or deletes them. A launcher that cannot be written costs only
// itself and one line on standard error; nothing reaches the caller.
void sync_start_menu_shortcuts(const std::optional<std::string>& appdata, std::string_view exe_path, bool create);

}  // namespace kova::shellreg
