#include "commands.hpp"

#include "wins.hpp"

namespace kova::docwin {

std::vector<std::string> take_opened(fw::App& app, const std::string& label) {
    return wins(app).opened.with([&](auto& opened) {
        std::vector<std::string> paths;
        if (auto it = opened.find(label); it != opened.end()) {
            paths = std::move(it->second);
            opened.erase(it);  // removed, not emptied: a present entry means documents still wait
        }
        return paths;
    });
}

void close_window(fw::App& app, const std::string& label) {
    // Released before the close: the close guard takes the same lock.
    wins(app).windows.with([&](auto& windows) {
        if (auto it = windows.find(label); it != windows.end()) it->second.closable = true;
    });
    app.close(label);
}

}  // namespace kova::docwin
