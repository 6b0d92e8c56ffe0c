#pragma once
// The register operations that touch the file system: the app-temp test and recording a picked path.
#include <string>

#include "app.hpp"

namespace kova::native {

// Whether the path, canonicalised, lies inside the canonical app cache folder (the folder itself counts).
// A network path and anything that cannot be canonicalised is outside.
bool is_in_app_temp_dir(fw::App& app, const std::string& path);
// The same test for a path that is canonical already.
bool is_canonical_in_app_temp_dir(fw::App& app, const std::string& canonical);

// Records the key of the path's own text, then its canonical path when it has one. Reports nothing.
void remember_picked_path(fw::App& app, const std::string& path);

// Notes a document of this user's recent list (a path or file URI) for the open check. The host calls it
// at start with the list as stored, so that what a page later puts on the list admits nothing.
void remember_recent_path(fw::App& app, const std::string& uri);
// Whether the path, or the canonical path it leads to, is on the noted recent list.
bool is_recent_path(fw::App& app, const std::string& path, const std::string& canonical);

// A save's copy under "<app temp folder>/out/<ms>/" once the save no longer needs it: the file and its
// emptied time-stamp folder go. Anything else is left alone.
void discard_save_copy(fw::App& app, const std::string& source);

}  // namespace kova::native
