#pragma once
// The two update settings and their file "update.json" in the application data folder.
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "kova/result.hpp"

namespace kova::update {

struct Settings {
    bool automatic = true;
    std::string channel = "stable";
    bool operator==(const Settings&) const = default;
};

std::optional<std::string> update_settings_path(fw::App& app);

// The file's bytes as settings: one object with `auto` (boolean) and `channel` (string), each exactly
// once, other keys ignored, only JSON white space around it. Anything else gives the defaults whole.
Settings parse_settings(std::string_view bytes);
// Never fails: a missing or unreadable file gives the defaults.
Settings read_update_settings(fw::App& app);

// Exactly "preview" stays; every other text is "stable".
std::string normalise_channel(std::string_view channel);
// {"auto":true,"channel":"stable"}
std::string settings_text(const Settings& settings);
// Writes the file over whatever is there; the system's error text on failure. The folder is made first
// (a failure there shows in the write).
Status write_settings_file(const std::string& path, const Settings& settings);

}  // namespace kova::update
