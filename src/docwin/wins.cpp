#include "wins.hpp"

namespace kova::docwin {

void manage_wins(fw::AppBuilder& builder) { builder.manage<Wins>(); }

Wins& wins(fw::App& app) {
    if (!app.has_state<Wins>()) fw::fatal("state() called before manage() for kova::docwin::Wins");
    return app.state<Wins>();
}

void on_window_event(fw::App& app, fw::WindowEvent& event) {
    switch (event.kind) {
        case fw::WindowEventKind::CloseRequested: {
            bool hold = wins(app).windows.with([&](auto& windows) {
                auto it = windows.find(event.label);
                return it != windows.end() && it->second.registered && !it->second.closable;
            });
            if (hold) {
                event.prevent_close = true;
                app.emit_to(event.label, "kova://close-request", nullptr);
            }
            break;
        }
        case fw::WindowEventKind::Destroyed: {
            Wins& w = wins(app);
            w.windows.with([&](auto& windows) { windows.erase(event.label); });
            w.opened.with([&](auto& opened) { opened.erase(event.label); });
            break;
        }
        default:
            break;
    }
}

}  // namespace kova::docwin
