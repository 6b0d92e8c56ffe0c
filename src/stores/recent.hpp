#pragma once
// The recent-documents list: recent.json in the application data folder, newest first, one entry per
// `uri`, at most 40, replaced whole through recent.json.tmp. An entry is taken only for a file the open
// check lets through, since the list admits its files at the next start.
#include <string>
#include <vector>

#include "dispatcher.hpp"
#include "store_paths.hpp"

namespace kova::stores {

inline constexpr size_t kRecentLimit = 40;

// The list as the file holds it; a missing, unreadable or invalid file is an empty list.
std::vector<fw::Json> load_recent(fw::App& app, const StorePaths& paths);

host::Answer recent_list(fw::App& app, const StorePaths& paths);
host::Answer recent_put(fw::App& app, const StorePaths& paths, fw::Json entry);
host::Answer recent_remove(fw::App& app, const StorePaths& paths, const std::string& uri);

}  // namespace kova::stores
