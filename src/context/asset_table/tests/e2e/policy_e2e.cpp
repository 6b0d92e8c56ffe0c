// A real WebKitGTK window loads a page from a generated asset table under the program's page policy; the
// page checks what the policy lets through and reports each result over the command channel.
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "app.hpp"
#include "asset_table/asset_table.hpp"
#include "gtk/gtk_backend.hpp"

namespace kova::assets::generated {
const TableData& e2e_pages();
}

using namespace kova::fw;

int main() {
    const std::set<std::string> expected = {"hashed-inline-runs", "unhashed-inline-blocked", "fetch-other-origin-refused",
                                            "websocket-loopback-refused", "blob-worker-runs", "policy-on-pages-only"};
    std::string error;
    GtkBackendOptions options;
    options.console_to_stdout = true;
    auto backend = make_gtk_backend(options, error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost data: blob:; "
        "media-src 'self' data: blob:; frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'";
    config.policy.exempt = {"style-src"};

    std::mutex mu;
    std::map<std::string, bool> got;
    AppBuilder builder(std::move(backend));
    builder.config(config).assets(std::make_unique<kova::AssetTable>(kova::assets::generated::e2e_pages()));
    builder.invoke_handler([&](App& app, Invoke& inv) {
        if (inv.request.cmd != "report") return false;
        const auto& body = inv.request.body.json;
        std::string name = body.value("name", "");
        bool ok = body.value("ok", false);
        std::printf("[e2e] %s %s %s\n", ok ? "PASS" : "FAIL", name.c_str(), body.value("detail", "").c_str());
        std::fflush(stdout);
        inv.responder.resolve(nullptr);
        std::lock_guard lock(mu);
        got[name] = ok;
        bool complete = true, all = true;
        for (const auto& n : expected) {
            complete &= got.count(n) != 0;
            all &= got.count(n) && got[n];
        }
        if (complete) {
            std::printf("[e2e] %s\n", all ? "all passed" : "failed");
            std::fflush(stdout);
            app.exit(all ? 0 : 1);
        }
        return true;
    });
    builder.setup([](App& app) {
        WindowOptions o;
        o.label = "main";
        o.width = 640;
        o.height = 480;
        if (auto failed = app.create_window(o)) {
            std::fprintf(stderr, "%s\n", failed->c_str());
            app.exit(1);
        }
        app.runtime().after(std::chrono::seconds(90), [&app] {
            std::printf("[e2e] FAIL timed out\n");
            app.exit(1);
        });
    });
    auto app = builder.build(&error);
    if (!app) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return app->run({});
}
