/*
 * Creates windows in a fixed order on the main thread: choose a label, queue the paths, build the
 * window, apply its identity, then register and focus it. The label ties together the framework's
 * window, the queue in opened and the entry in windows.
 */
#include "doc_window.hpp"

#include <cstdio>

#include "identity.hpp"
#include "wins.hpp"

namespace kova::docwin {

bool is_engine_name(std::string_view text) {
    if (text.empty() || text.size() > 16) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// With solo true and "writer" the result is "window.__KOVA_WIN__ = { solo: true, newDoc: 'writer'
// };". A name that fails the check is dropped without an error.
std::string startup_record(bool solo, const std::optional<std::string>& new_doc) {
    std::string flag = solo ? "true" : "false";
    if (new_doc && is_engine_name(*new_doc)) return "window.__KOVA_WIN__ = { solo: " + flag + ", newDoc: '" + *new_doc + "' };";
    return "window.__KOVA_WIN__ = { solo: " + flag + " };";
}

std::string window_page(const std::optional<std::string>& product) {
    return product && is_product(*product) ? *product : "index.html";
}

NewWindow create_doc_window(fw::App& app, std::optional<std::string> product, std::vector<std::string> paths, bool solo,
                            std::optional<std::string> new_doc) {
    Wins& w = wins(app);
    return app.on_main([&]() -> NewWindow {
        std::string label;
        if (app.window_labels().empty()) label = "main";
        else label = "doc-" + std::to_string(w.next.with([](uint32_t& next) { return ++next; }));
        // Assignment replaces paths left under a reused label. No entry is made for an empty list,
        // because a present entry means documents wait.
        if (!paths.empty()) w.opened.with([&](auto& opened) { opened[label] = std::move(paths); });

        std::string identity = product && is_product(*product) ? *product : "suite";
        fw::WindowOptions options;
        options.label = label;
        options.page = window_page(product);
        options.title = "KOVA Suite";
        options.width = kInnerWidth;
        options.height = kInnerHeight;
        options.min_width = kMinWidth;
        options.min_height = kMinHeight;
        options.decorations = false;
        options.center = label == "main";
        options.init_scripts = {startup_record(solo, new_doc)};
        options.app_id = product_identity(identity).app_id;
        // A failed creation returns before registration, so the windows table gains no entry for
        // it.
        if (auto created = app.create_window(options); !created.ok()) return {label, created};

        apply_window_identity(app, label, identity);
        WinState state;
        state.product = identity;
        state.solo = solo;
        w.windows.with([&](auto& windows) { windows[label] = state; });
        app.focus(label);
        return {label, {}};
    });
}

void bring_to_front(fw::App& app, const std::string& label) {
    app.show(label);
    app.focus(label);  // also un-minimises
}

void emit_opened(fw::App& app, const std::string& label) { app.emit_to(label, "kova://opened", nullptr); }

void new_window_task(fw::App& app, fw::Invoke inv) {
    fw::Args args(inv);
    auto rail = args.text("rail");
    if (!rail) return;
    auto engine = args.opt_text("engine");
    if (!engine) return;
    // A rail that is no product leaves this empty: the window gets index.html and the Suite
    // identity, yet is still solo.
    std::optional<std::string> product;
    if (is_product(*rail)) product = *rail;
    NewWindow made = create_doc_window(app, product, {}, true, *engine);
    if (!made.created.ok()) std::fprintf(stderr, "[kova-app] 창을 만들지 못했습니다: %s\n", made.created.error().message.c_str());
    inv.responder.resolve(nullptr);
}

}  // namespace kova::docwin
