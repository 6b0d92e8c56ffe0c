#pragma once
// The window commands whose bodies live with the registry: take_opened, close_window and new_window.
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::docwin {

// Removes and returns the paths queued for the window (empty when none wait).
std::vector<std::string> take_opened(fw::App& app, const std::string& label);
// Marks the window closable and asks it to close; the close guard then lets it pass.
void close_window(fw::App& app, const std::string& label);

// Answers take_opened, close_window and new_window (the last as a task); false for any other name. Serves
// as the application's command handler until the full dispatcher takes these over.
bool handle_window_command(fw::App& app, fw::Invoke& inv);

}  // namespace kova::docwin
