#pragma once
// The bodies of the temporary-file, recent-list and notes commands for the app command dispatcher.
#include "dispatcher.hpp"
#include "store_paths.hpp"

namespace kova::stores {

void add_store_bodies(host::AppBodies& bodies, const StorePaths& paths = app_store_paths());

}  // namespace kova::stores
