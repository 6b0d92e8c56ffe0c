#include "commands.hpp"

#include "doc_window.hpp"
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
    wins(app).windows.with([&](auto& windows) {
        if (auto it = windows.find(label); it != windows.end()) it->second.closable = true;
    });
    app.close(label);
}

bool handle_window_command(fw::App& app, fw::Invoke& inv) {
    const std::string& cmd = inv.request.cmd;
    const std::string& label = inv.request.window_label;
    if (cmd == "take_opened") {
        inv.responder.resolve(take_opened(app, label));
        return true;
    }
    if (cmd == "close_window") {
        close_window(app, label);
        inv.responder.resolve(nullptr);
        return true;
    }
    if (cmd == "new_window") {
        app.runtime().spawn([&app, inv = std::move(inv)]() mutable { new_window_task(app, std::move(inv)); });
        return true;
    }
    return false;
}

}  // namespace kova::docwin
