#pragma once
// An application over the fake window layer with the registry, the close guard, the drop hand-over, the
// command dispatcher and the native plugin (its allowed-path register), kept running when its last window
// closes.
#include <algorithm>

#include "dispatcher.hpp"
#include "drop.hpp"
#include "fake_app.hpp"
#include "lib/kova_native.hpp"
#include "shell.hpp"
#include "wins.hpp"

namespace kova::docwin::test {

struct Host {
    fw::test::FakeApp f{[](fw::AppBuilder& b) {
                            manage_wins(b);
                            b.on_window_event(on_window_event);
                            b.on_drop(take_dropped_files);
                            b.invoke_handler(host::make_app_invoke_handler({}));
                            b.plugin(native::make_kova_native_plugin());
                        },
                        [](fw::App&, fw::RunEvent& e) {
                            if (e.kind == fw::RunEventKind::ExitRequested) e.prevent_exit = true;
                        }};
    Host() { shell::recorded::reset(); }

    Wins& w() { return wins(*f.app); }
    // Lets the main loop finish what the last step posted (a close, then its event).
    void settle() {
        for (int i = 0; i < 3; ++i) f.fake->sync([] {});
    }
    std::optional<WinState> state(const std::string& label) {
        return w().windows.with([&](auto& m) -> std::optional<WinState> {
            auto it = m.find(label);
            if (it == m.end()) return std::nullopt;
            return it->second;
        });
    }
    bool queued(const std::string& label) {
        return w().opened.with([&](auto& m) { return m.count(label) != 0; });
    }
    void set_registered(const std::string& label) {
        w().windows.with([&](auto& m) { m[label].registered = true; });
    }
    size_t events(const std::string& label, const std::string& name) {
        auto win = f.fake->window(label);
        if (!win) return 0;
        return std::count_if(win->evaluated.begin(), win->evaluated.end(),
                             [&](const std::string& s) { return s.find("\"" + name + "\"") != std::string::npos; });
    }
    std::vector<std::string> labels() {
        auto l = f.app->window_labels();
        std::sort(l.begin(), l.end());
        return l;
    }
};

}  // namespace kova::docwin::test
