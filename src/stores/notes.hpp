#pragma once
// The notes store: files below the folder "notes" of the application data folder, addressed by relative
// '/'-separated paths of plain ASCII segments. Every step goes folder by folder on descriptors and never
// through a link, so nothing outside the store is read, written or removed.
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.hpp"
#include "store_paths.hpp"

namespace kova::stores {

// The non-empty segments of a note path, or nothing when one of them breaks the rules.
std::optional<std::vector<std::string>> note_segments(std::string_view path);

host::Answer note_list(fw::App& app, const StorePaths& paths, const std::string& path);
host::Answer note_read(fw::App& app, const StorePaths& paths, const std::string& path);
host::Answer note_read_text(fw::App& app, const StorePaths& paths, const std::string& path);
host::Answer note_write(fw::App& app, const StorePaths& paths, const fw::InvokeRequest& request);
host::Answer note_write_text(fw::App& app, const StorePaths& paths, const std::string& path, const std::string& text);
host::Answer note_write_b64(fw::App& app, const StorePaths& paths, const std::string& path, const std::string& data);
host::Answer note_remove(fw::App& app, const StorePaths& paths, const std::string& path);

}  // namespace kova::stores
