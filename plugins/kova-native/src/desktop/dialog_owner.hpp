#pragma once
// The window that owns a file dialog.
#include <optional>
#include <string>

#include "app.hpp"

namespace kova::native {

// The first window (in the registry's order) that has the focus; else "main" while it exists; else none.
// Asked on the main thread, so the event loop must be running.
std::optional<std::string> dialog_owner(fw::App& app);

}  // namespace kova::native
