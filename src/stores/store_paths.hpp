#pragma once
// Where the stores live: the application data folder (recent.json, the notes store) and the temporary
// root (documents in transit under out/). Asked on every use, never kept.
#include <functional>
#include <optional>
#include <string>

#include "app.hpp"
#include "kova/result.hpp"

namespace kova::stores {

struct StorePaths {
    // The folder, or why there is none.
    using Folder = std::function<Result<std::string>(fw::App&)>;
    Folder data_dir;
    Folder temp_root;
};

// The application's path service: the folders the native plugin's temporary-folder test uses too.
StorePaths app_store_paths();

}  // namespace kova::stores
