#pragma once
// Builds the context on a thread of its own with a fixed 8 MiB stack, whatever the main thread's size.
#include <cstddef>
#include <functional>
#include <memory>

#include "app_context.hpp"

namespace kova::context {

inline constexpr size_t kContextStackBytes = 8u * 1024u * 1024u;
inline constexpr const char* kContextThreadName = "gen-app-context";

using ContextBuilder = std::function<AppContext(std::unique_ptr<fw::AssetProvider>)>;

// Runs `build` (build_app_context unless given) on the context thread and waits for it. Ends the process
// with exit code 101 after one line on standard error when the thread cannot be made or the build fails.
AppContext build_context_on_thread(std::unique_ptr<fw::AssetProvider> assets, const ContextBuilder& build = {});

}  // namespace kova::context
