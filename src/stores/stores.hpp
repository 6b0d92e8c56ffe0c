#pragma once
// The bodies of the temporary-file, recent-list and notes commands for the app command dispatcher.
#include "dispatcher.hpp"
#include "store_paths.hpp"

namespace kova::stores {

void add_store_bodies(host::AppBodies& bodies, const StorePaths& paths = app_store_paths());

// The stores' part of a start, before any page runs: the copies an earlier run left under out/ go, and
// the recent list as stored tells the native plugin which documents the user handed over before.
void start_stores(fw::App& app, const StorePaths& paths = app_store_paths());

}  // namespace kova::stores
