// Drives the framework end to end in real WebKitGTK windows: the test page runs its checks against the
// real command channel and reports each result back through it; the harness then takes a screenshot,
// checks it is not blank and exits with the verdict.
#include <cairo.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "app.hpp"
#include "gtk/gtk_backend.hpp"

using namespace kova::fw;

namespace {

const std::set<std::string> kExpected = {"inline-blocked", "json", "raw", "event", "bad-key", "second-label", "frame-no-interface", "frozen-interface"};

struct Results {
    std::mutex mu;
    std::map<std::string, std::pair<bool, std::string>> got;
};

bool non_blank(const std::string& png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    std::set<uint32_t> colours;
    for (int y = 0; y < h && colours.size() < 3; y += 3)
        for (int x = 0; x < w && colours.size() < 3; x += 3) colours.insert(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4));
    cairo_surface_destroy(s);
    return w > 100 && h > 100 && colours.size() >= 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pages folder> <screenshot.png>\n", argv[0]);
        return 2;
    }
    std::string shot = argv[2];
    std::string error;
    GtkBackendOptions options;
    options.console_to_stdout = true;
    auto backend = make_gtk_backend(options, error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto results = std::make_shared<Results>();
    AppBuilder builder(std::move(backend));
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost; frame-src 'self'";
    builder.config(config).assets(std::make_unique<FolderAssets>(argv[1]));
    builder.invoke_handler([results, shot](App& app, Invoke& inv) {
        const auto& req = inv.request;
        if (req.cmd == "echo_json") {
            inv.responder.resolve({{"value", req.body.json.value("value", Json())}, {"label", req.window_label}});
        } else if (req.cmd == "echo_raw") {
            Bytes out = req.body.bytes;
            std::reverse(out.begin(), out.end());
            auto name = req.headers.find("x-name");
            if (name != req.headers.end()) out.insert(out.end(), name->second.begin(), name->second.end());
            inv.responder.resolve_bytes(out);
        } else if (req.cmd == "emit_me") {
            app.emit_to(req.window_label, "test://ping", {{"to", req.window_label}});
            app.emit_to("nobody", "test://ping", {{"to", "nobody"}});
            inv.responder.resolve(nullptr);
        } else if (req.cmd == "open_second") {
            WindowOptions o;
            o.label = "doc-1";
            o.page = "second.html";
            o.width = 400;
            o.height = 300;
            auto failed = app.create_window(o);
            if (failed) inv.responder.reject(*failed);
            else inv.responder.resolve(nullptr);
        } else if (req.cmd == "report") {
            std::string name = req.body.json.value("name", "");
            bool ok = req.body.json.value("ok", false);
            std::string detail = req.body.json.value("detail", "");
            std::printf("[e2e] %s %s %s (from %s)\n", ok ? "PASS" : "FAIL", name.c_str(), detail.c_str(), req.window_label.c_str());
            std::fflush(stdout);
            bool complete;
            {
                std::lock_guard lock(results->mu);
                results->got[name] = {ok, detail};
                complete = true;
                for (const auto& n : kExpected) complete &= results->got.count(n) != 0;
            }
            inv.responder.resolve(nullptr);
            if (complete) {
                app.backend().snapshot("main", shot, [&app, results, shot](bool written) {
                    bool all = written && non_blank(shot);
                    std::printf("[e2e] %s screenshot %s\n", all ? "PASS" : "FAIL", shot.c_str());
                    std::lock_guard lock(results->mu);
                    for (const auto& [n, r] : results->got) all &= r.first;
                    std::printf("[e2e] %s\n", all ? "all passed" : "failed");
                    std::fflush(stdout);
                    app.exit(all ? 0 : 1);
                });
            }
        } else {
            return false;
        }
        return true;
    });
    builder.setup([](App& app) {
        WindowOptions o;
        o.label = "main";
        o.width = 800;
        o.height = 600;
        o.init_scripts = {"window.__KOVA_WIN__ = { solo: false };"};
        if (auto failed = app.create_window(o)) {
            std::fprintf(stderr, "%s\n", failed->c_str());
            app.exit(1);
        }
        app.runtime().after(std::chrono::seconds(150), [&app] {
            std::printf("[e2e] FAIL timed out\n");
            app.exit(1);
        });
    });
    auto app = builder.build(&error);
    return app->run({});
}
