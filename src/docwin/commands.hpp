#pragma once
// The bodies of the window commands take_opened and close_window.
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::docwin {

// Removes and returns the paths queued for the window (empty when none wait).
std::vector<std::string> take_opened(fw::App& app, const std::string& label);
// Marks the window closable and asks it to close; the close guard then lets it pass.
void close_window(fw::App& app, const std::string& label);

}  // namespace kova::docwin
