#pragma once
// What each window's page reports about itself (window_state), kept in its registry entry.
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::docwin {

struct WindowReport {
    std::optional<std::string> path;                // the document of the visible tab
    std::optional<std::vector<std::string>> paths;  // every document the window holds; wins over `path`
    bool busy = false;                              // holds, opens or has unsaved documents
    std::string product;                            // the identity the window should bear (any text)
    std::optional<bool> dirty;
};

// Applies the report to the caller's entry (made when missing) and re-applies the window's identity when
// the product changed. Runs on the main thread.
void record_window_state(fw::App& app, const std::string& label, WindowReport report);

}  // namespace kova::docwin
