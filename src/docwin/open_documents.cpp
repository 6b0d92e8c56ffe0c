/*
 * Routes each document to a window: one that already holds it, else one that can take it, else a
 * new one. Paths travel through the opened queue under the window's label, and an event tells the
 * page to collect them. The windows and opened tables are shared, so decisions are made under
 * their locks, and the results are copied out before any window call.
 */
#include "open_documents.hpp"

#include <algorithm>
#include <cstdio>

#include "desktop/fs.hpp"
#include "doc_window.hpp"
#include "lib/kova_native.hpp"

namespace kova::docwin {

// A path that cannot be resolved is used as written, so it still gives a key to compare.
std::string normalize_path(std::string_view text) {
    auto canonical = native::canonicalize(std::string(text));
    return canonical ? native::display_path(*canonical) : std::string(text);
}

// A queue entry rules a window out even before it is marked busy, since documents already wait for
// it.
bool can_take_document(const std::string& label, const WindowTable& windows, const OpenedTable& opened,
                       const std::optional<std::string>& exclude) {
    if (exclude && *exclude == label) return false;
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    const WinState& s = it->second;
    return s.registered && s.solo && !s.busy && opened.count(label) == 0;
}

// A target wins if it can take a document, or if it is a registered Suite window, for which
// neither busy nor a waiting queue matters. Any other target falls back to the search over all
// windows.
std::optional<std::string> choose_window(const WindowTable& windows, const OpenedTable& opened,
                                         const std::optional<std::string>& target, const std::optional<std::string>& exclude) {
    if (target) {
        if (can_take_document(*target, windows, opened, exclude)) return target;
        auto it = windows.find(*target);
        if (it != windows.end() && it->second.registered && !it->second.solo) return target;
    }
    std::optional<std::string> best;
    for (const auto& [label, state] : windows)  // std::string orders bytes as unsigned: "doc-10" < "doc-2" < "main"
        if (can_take_document(label, windows, opened, exclude) && (!best || label < *best)) best = label;
    return best;
}

namespace {

struct Holder {
    std::string label;
    bool solo = false;
};

void queue_for(Wins& w, const std::string& label, const std::string& path) {
    w.opened.with([&](OpenedTable& opened) { opened[label].push_back(path); });
}

void open_one(fw::App& app, Wins& w, const std::string& path, const std::optional<std::string>& target,
              const std::optional<std::string>& exclude) {
    // The key touches the disk, so it is made before any lock is taken.
    const std::string key = normalize_path(path);

    auto holder = w.windows.with([&](WindowTable& windows) -> std::optional<Holder> {
        for (const auto& [label, state] : windows) {
            if (exclude && label == *exclude) continue;
            if (std::find(state.paths.begin(), state.paths.end(), key) != state.paths.end()) return Holder{label, state.solo};
        }
        return std::nullopt;
    });
    // The registry may name a window that has since gone; the path then goes on to the search
    // below.
    if (holder && app.has_window(holder->label)) {
        // A Suite window is handed the path again and brings that tab forward; a document window only rises.
        if (!holder->solo) {
            queue_for(w, holder->label, path);
            emit_opened(app, holder->label);
        }
        bring_to_front(app, holder->label);
        return;
    }

    // Both tables are held together so the choice sees one consistent state. The order is windows,
    // then opened; nesting them the other way elsewhere could deadlock.
    auto chosen = w.windows.with([&](WindowTable& windows) {
        return w.opened.with([&](OpenedTable& opened) { return choose_window(windows, opened, target, exclude); });
    });
    if (chosen && app.has_window(*chosen)) {
        queue_for(w, *chosen, path);
        // Busy until the page reports again, so it is not chosen in the time between its take_opened and
        // that report.
        w.windows.with([&](WindowTable& windows) {
            // Only solo windows become busy; a Suite window can be given further documents
            // meanwhile.
            if (auto it = windows.find(*chosen); it != windows.end() && it->second.solo) it->second.busy = true;
        });
        emit_opened(app, *chosen);
        bring_to_front(app, *chosen);
        return;
    }

    NewWindow made = create_doc_window(app, std::nullopt, {path}, true, std::nullopt);
    if (!made.created.ok()) std::fprintf(stderr, "[kova-app] 창을 만들지 못했습니다: %s\n", made.created.error().message.c_str());
}

// A product gets a new solo window each time. Without one, the Suite window with the smallest
// label is raised, and a new one is made only if none exists.
void show_a_window(fw::App& app, Wins& w, const std::optional<std::string>& product) {
    if (product) {
        create_doc_window(app, product, {}, true, std::nullopt);
        return;
    }
    auto suite = w.windows.with([](WindowTable& windows) {
        std::optional<std::string> smallest;
        for (const auto& [label, state] : windows)
            if (!state.solo && (!smallest || label < *smallest)) smallest = label;
        return smallest;
    });
    if (suite && app.has_window(*suite)) {
        bring_to_front(app, *suite);
        return;
    }
    create_doc_window(app, std::nullopt, {}, false, std::nullopt);
}

}  // namespace

void open_documents(fw::App& app, std::vector<std::string> paths, std::optional<std::string> product,
                    std::optional<std::string> target, std::optional<std::string> exclude) {
    Wins& w = wins(app);
    if (paths.empty()) {
        show_a_window(app, w, product);
        return;
    }
    // Each path sees the effects of the one before: with a single free solo window and two
    // unopened paths, the first makes it busy and the second gets a new window.
    for (const auto& path : paths) open_one(app, w, path, target, exclude);
}

void open_paths_task(fw::App& app, fw::Invoke inv) {
    const std::string label = inv.request.window_label;
    fw::Args args(inv);
    auto paths = args.text_list("paths");
    if (!paths) return;
    // The outer optional is empty when the argument could not be read, which ends the task; an
    // empty inner one counts as false.
    auto here = args.opt_boolean("here");
    if (!here) return;
    auto detach = args.opt_boolean("detach");
    if (!detach) return;

    std::vector<std::string> passed;
    // Paths that fail the check are dropped without an error, and the command still answers null.
    for (auto& path : *paths)
        if (native::check_import_uri(app, path).ok()) passed.push_back(std::move(path));
    if (!passed.empty()) {
        // detach takes precedence over here: it excludes the calling window, while here makes that
        // window the preferred target.
        if (detach->value_or(false)) open_documents(app, std::move(passed), std::nullopt, std::nullopt, label);
        else if (here->value_or(false)) open_documents(app, std::move(passed), std::nullopt, label, std::nullopt);
        else open_documents(app, std::move(passed), std::nullopt, std::nullopt, std::nullopt);
    }
    inv.responder.resolve(nullptr);
}

}  // namespace kova::docwin
