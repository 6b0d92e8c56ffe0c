#pragma once
// The register operations that touch the file system: the app-temp test and recording a picked path.
#include <string>

#include "app.hpp"

namespace kova::native {

// Whether the path, canonicalised, lies inside the canonical app cache folder (the folder itself counts).
// A network path and anything that cannot be canonicalised is outside.
bool is_in_app_temp_dir(fw::App& app, const std::string& path);

// Records the key of the path's own text, then its canonical path when it has one. Reports nothing.
void remember_picked_path(fw::App& app, const std::string& path);

}  // namespace kova::native
