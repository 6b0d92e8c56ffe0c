/*
 * Supports end-to-end programs whose pages report named check results through a `report` command.
 * Checklist prints and collects the results until all expected names have arrived, then ends the
 * application with 0 or 1 or hands over to a callback. The other functions create the GTK backend,
 * open the main window with a time limit, test a screenshot for content and run the built
 * application.
 */
#include "page_checks.hpp"

#include <cairo.h>

#include <cstdio>

namespace kova::e2e {

bool Checklist::take(fw::App& app, fw::Invoke& inv) {
    if (inv.request.cmd != "report") return false;
    const auto& body = inv.request.body.json;
    std::string name = body.value("name", "");
    bool ok = body.value("ok", false);
    std::printf("%s %s %s %s (from %s)\n", tag_.c_str(), ok ? "PASS" : "FAIL", name.c_str(), body.value("detail", "").c_str(),
                inv.request.window_label.c_str());
    std::fflush(stdout);
    inv.responder.resolve(nullptr);
    bool all = true;
    {
        std::lock_guard lock(mu_);
        // A name reported twice keeps its latest result. Reports after completion are still
        // recorded and count in finish(), but do not trigger completion again.
        got_[name] = ok;
        if (finished_) return true;
        for (const auto& n : expected_)
            if (!got_.count(n)) return true;
        finished_ = true;
        // Results with unexpected names count too, so one failed extra report fails the run.
        for (const auto& [n, r] : got_) all &= r;
    }
    // Called after the lock is released, because finish() locks mu_ itself.
    if (on_complete_) on_complete_(app, all);
    else finish(app, true);
    return true;
}

void Checklist::line(bool ok, const std::string& what) const {
    std::printf("%s %s %s\n", tag_.c_str(), ok ? "PASS" : "FAIL", what.c_str());
    std::fflush(stdout);
}

void Checklist::finish(fw::App& app, bool extra_ok) {
    bool all = extra_ok;
    {
        std::lock_guard lock(mu_);
        for (const auto& [n, r] : got_) all &= r;
    }
    std::printf("%s %s\n", tag_.c_str(), all ? "all passed" : "failed");
    std::fflush(stdout);
    app.exit(all ? 0 : 1);
}

std::unique_ptr<fw::Backend> gtk_backend(fw::GtkBackendOptions options) {
    options.console_to_stdout = true;
    auto backend = fw::make_gtk_backend(options);
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().message.c_str());
        return nullptr;
    }
    return std::move(*backend);
}

void open_main_window(fw::App& app, const std::string& tag, const MainWindow& window) {
    fw::WindowOptions o;
    o.label = "main";
    o.width = window.width;
    o.height = window.height;
    o.init_scripts = window.init_scripts;
    if (auto created = app.create_window(o); !created.ok()) {
        std::fprintf(stderr, "%s\n", created.error().message.c_str());
        app.exit(1);
        return;
    }
    // The timer outlives this call, so `tag` is copied; `app` is held by reference and must still
    // exist when it fires.
    app.runtime().after(window.time_limit, [&app, tag] {
        std::printf("%s FAIL timed out\n", tag.c_str());
        std::fflush(stdout);
        app.exit(1);
    });
}

// Takes an image as painted if it is over 100 pixels each way and shows at least three colours.
// Only every third pixel of every third row is read, and the scan stops at the third colour.
bool painted(const std::string& png_path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png_path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo returns an error surface, not null, and it is released like any other.
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    std::set<uint32_t> colours;
    for (int y = 0; y < h && colours.size() < 3; y += 3)
        for (int x = 0; x < w && colours.size() < 3; x += 3) colours.insert(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4));
    cairo_surface_destroy(s);
    return w > 100 && h > 100 && colours.size() >= 3;
}

int run(fw::AppBuilder& builder) {
    auto app = builder.build();
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        // 2 tells a failed build apart from the 1 used for failed or timed-out checks.
        return 2;
    }
    return (*app)->run({});
}

}  // namespace kova::e2e
