#include "window_state.hpp"

#include "identity.hpp"
#include "open_documents.hpp"
#include "wins.hpp"

namespace kova::docwin {

void record_window_state(fw::App& app, const std::string& label, WindowReport report) {
    std::vector<std::string> documents;
    if (report.paths) documents = std::move(*report.paths);
    else if (report.path) documents.push_back(std::move(*report.path));
    // Keyed before the lock: a slow disk must not stall every other user of the registry.
    for (auto& d : documents) d = normalize_path(d);

    Wins& w = wins(app);
    bool product_changed = w.windows.with([&](WindowTable& windows) {
        WinState& s = windows[label];
        s.registered = true;
        // Paths handed over and not yet taken keep the window busy whatever the page says.
        s.busy = report.busy || w.opened.with([&](OpenedTable& opened) { return opened.count(label) != 0; });
        s.paths = std::move(documents);
        s.dirty = report.dirty.value_or(false);
        bool changed = s.product != report.product;
        s.product = report.product;
        return changed;
    });
    if (product_changed && app.has_window(label)) apply_window_identity(app, label, report.product);
}

}  // namespace kova::docwin
