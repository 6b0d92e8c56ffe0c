#pragma once
// Documents in transit: written under <temporary root>/out/<ms>/<name>, read back only from the root or
// from what the native plugin's register allows. A save's copy goes once the save ends (the native
// plugin removes it); whatever a run left is removed at the next start.
#include <string>

#include "dispatcher.hpp"
#include "store_paths.hpp"

namespace kova::stores {

// The shared end of both writers: the result path, or a failure.
host::Answer write_temp_file(fw::App& app, const StorePaths& paths, const std::string& name, const fw::Bytes& bytes);

host::Answer write_temp(fw::App& app, const StorePaths& paths, const fw::InvokeRequest& request);
host::Answer write_temp_b64(fw::App& app, const StorePaths& paths, const std::string& name, const std::string& data);
host::Answer read_temp(fw::App& app, const StorePaths& paths, const std::string& path);

// Removes everything under out/: nothing there outlives the run that wrote it.
void clear_temp_copies(fw::App& app, const StorePaths& paths);

}  // namespace kova::stores
