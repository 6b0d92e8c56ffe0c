// The command gate in real WebKitGTK windows: pages served under the program's own configuration invoke
// through the real channel, report each verdict back, and the harness exits with the overall result.
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "app_context.hpp"
#include "context_thread.hpp"
#include "gtk/gtk_backend.hpp"

using namespace kova;
using namespace kova::fw;

namespace {

const std::set<std::string> kExpected = {
    "window-query", "app-version", "acl-window", "acl-updater", "acl-native-unknown", "tray", "granted-unserved",
    "app-command", "app-unknown", "listen", "interface-intact", "outsider-plugin", "outsider-app-command"};

struct Results {
    std::mutex mu;
    std::map<std::string, bool> got;
    bool finished = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pages folder>\n", argv[0]);
        return 2;
    }
    auto ctx = context::build_context_on_thread(std::make_unique<FolderAssets>(argv[1]));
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
    builder.config(context::framework_config(ctx)).assets(std::move(ctx.assets)).access_check(context::make_command_gate(ctx.access));
    builder.invoke_handler([results](App& app, Invoke& inv) {
        const auto& req = inv.request;
        if (req.cmd == "recent_list") {
            inv.responder.resolve(Json::array());
        } else if (req.cmd == "open_outsider") {
            WindowOptions o;
            o.label = "mainframe";
            o.page = "outsider.html";
            o.width = 400;
            o.height = 300;
            auto failed = app.create_window(o);
            if (failed) inv.responder.reject(*failed);
            else inv.responder.resolve(nullptr);
        } else if (req.cmd == "report") {
            std::string name = req.body.json.value("name", "");
            bool ok = req.body.json.value("ok", false);
            std::printf("[e2e-gate] %s %s %s (from %s)\n", ok ? "PASS" : "FAIL", name.c_str(),
                        req.body.json.value("detail", "").c_str(), req.window_label.c_str());
            std::fflush(stdout);
            inv.responder.resolve(nullptr);
            std::lock_guard lock(results->mu);
            results->got[name] = ok;
            bool complete = !results->finished;
            for (const auto& n : kExpected) complete &= results->got.count(n) != 0;
            if (complete) {
                results->finished = true;
                bool all = true;
                for (const auto& [n, r] : results->got) all &= r;
                std::printf("[e2e-gate] %s\n", all ? "all passed" : "failed");
                std::fflush(stdout);
                app.exit(all ? 0 : 1);
            }
        } else {
            return false;
        }
        return true;
    });
    auto icon = ctx.default_window_icon;
    builder.setup([icon](App& app) {
        WindowOptions o;
        o.label = "main";
        o.width = 640;
        o.height = 480;
        o.init_scripts = {"window.__KOVA_WIN__ = { solo: false };"};
        if (auto failed = app.create_window(o)) {
            std::fprintf(stderr, "%s\n", failed->c_str());
            app.exit(1);
            return;
        }
        if (icon) app.set_icon("main", *icon);
        app.runtime().after(std::chrono::seconds(90), [&app] {
            std::printf("[e2e-gate] FAIL timed out\n");
            std::fflush(stdout);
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
