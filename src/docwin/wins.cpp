/*
 * Answers window events from the registry that manage_wins put on the builder, so no event may
 * arrive before that has run. Each case works out its result inside the table lock, then replies
 * to the framework by writing into the event itself once the lock is released. An ended page
 * clears what record_window_state had set for it, and the next report from the page sets it again.
 */
#include "wins.hpp"

#include <algorithm>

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
                // A window with no entry, or one whose page has not reported since it last ended,
                // closes without being asked.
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
        case fw::WindowEventKind::PageEnded: {
            Wins& w = wins(app);
            const auto now = std::chrono::steady_clock::now();
            event.reload = w.windows.with([&](WindowTable& windows) {
                auto it = windows.find(event.label);
                if (it == windows.end()) return true;  // a page that never reported: nothing to hand back
                WinState& s = it->second;
                while (!s.page_ends.empty() && now - s.page_ends.front() > std::chrono::minutes(1)) s.page_ends.pop_front();
                // Until the page reports again nothing guards the close: a blank window must be closable.
                s.registered = false;
                s.dirty = false;
                // Ends at 0, 20 and 40 seconds make one at 50 find three and stay ended; at 61 the
                // first has been dropped, so the page loads again.
                if (s.page_ends.size() >= kMaxPageEndsPerMinute) return false;
                s.page_ends.push_back(now);
                // The documents it showed, behind any not yet taken; they count as the window's own still.
                w.opened.with([&](OpenedTable& opened) {
                    auto& queue = opened[event.label];
                    // The paths stay in the entry, so a second end before the next report meets
                    // them again and the search prevents doubles. A queue of [b] with paths [a, b]
                    // becomes [b, a].
                    for (const auto& path : s.paths)
                        if (std::find(queue.begin(), queue.end(), path) == queue.end()) queue.push_back(path);
                    // The lookup by operator[] made an entry even with nothing to queue, and
                    // record_window_state takes the mere presence of a label as busy.
                    if (queue.empty()) opened.erase(event.label);
                });
                s.busy = s.busy || !s.paths.empty();
                return true;
            });
            if (event.reload) event.once_scripts = {kPageEndedScript};
            break;
        }
        default:
            break;
    }
}

}  // namespace kova::docwin
