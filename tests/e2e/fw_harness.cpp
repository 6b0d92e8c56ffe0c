// Drives the framework end to end in real WebKitGTK windows: the test page runs its checks against the
// real command channel and reports each result back through it; the harness then takes a screenshot,
// checks it is not blank and exits with the verdict.
#include <algorithm>
#include <cstdio>
#include <set>

#include "app.hpp"
#include "page_checks.hpp"

using namespace kova::fw;

namespace {

const std::set<std::string> kExpected = {"inline-blocked", "json", "raw", "event", "bad-key", "second-label", "frame-no-interface", "frozen-interface"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pages folder> <screenshot.png>\n", argv[0]);
        return 2;
    }
    std::string shot = argv[2];
    auto backend = kova::e2e::gtk_backend({});
    if (!backend) return 2;
    auto checks = std::make_shared<kova::e2e::Checklist>("[e2e]", kExpected);
    // Once every check has reported, the window must also have painted.
    checks->on_complete([c = checks.get(), shot](App& app, bool) {
        app.backend().snapshot("main", shot, [&app, c, shot](bool written) {
            bool ok = written && kova::e2e::painted(shot);
            c->line(ok, "screenshot " + shot);
            c->finish(app, ok);
        });
    });
    AppBuilder builder(std::move(backend));
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost; frame-src 'self'";
    builder.config(config).assets(std::make_unique<FolderAssets>(argv[1]));
    builder.invoke_handler([checks](App& app, Invoke& inv) {
        if (checks->take(app, inv)) return true;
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
            auto created = app.create_window(o);
            if (!created.ok()) inv.responder.reject(created.error().message);
            else inv.responder.resolve(nullptr);
        } else {
            return false;
        }
        return true;
    });
    builder.setup([](App& app) {
        kova::e2e::open_main_window(app, "[e2e]", {800, 600, {"window.__KOVA_WIN__ = { solo: false };"}, std::chrono::seconds(150)});
    });
    return kova::e2e::run(builder);
}
