// The command gate in real WebKitGTK windows: pages served under the program's own configuration invoke
// through the real channel, report each verdict back, and the harness exits with the overall result.
#include <cstdio>
#include <set>

#include "app_context.hpp"
#include "context_thread.hpp"
#include "page_checks.hpp"

using namespace kova;
using namespace kova::fw;

namespace {

// A set, so the order of the names carries no meaning; main hands it to the checklist.
const std::set<std::string> kExpected = {
    "window-query", "app-version", "acl-window", "acl-updater", "acl-native-unknown", "tray", "granted-unserved",
    "app-command", "app-unknown", "listen", "interface-intact", "outsider-plugin", "outsider-app-command"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pages folder>\n", argv[0]);
        return 2;
    }
    auto ctx = context::build_context_on_thread(std::make_unique<FolderAssets>(argv[1]));
    auto backend = kova::e2e::gtk_backend({});
    // Without a backend no window can open, and the exit code is 2, the same as for a missing
    // argument.
    if (!backend) return 2;
    auto checks = std::make_shared<kova::e2e::Checklist>("[e2e-gate]", kExpected);
    AppBuilder builder(std::move(backend));
    // The configuration is read from the whole of ctx before the assets are moved out, since
    // chained calls evaluate from left to right; ctx.assets must not be used after this.
    builder.config(context::framework_config(ctx)).assets(std::move(ctx.assets)).access_check(context::make_command_gate(ctx.access));
    builder.invoke_handler([checks](App& app, Invoke& inv) {
        // The checklist is asked first; an invoke it takes does not reach the commands below.
        if (checks->take(app, inv)) return true;
        const auto& req = inv.request;
        if (req.cmd == "recent_list") {
            inv.responder.resolve(Json::array());
        } else if (req.cmd == "open_outsider") {
            WindowOptions o;
            // The label begins with "main" without being equal to it, so a grant for "main"
            // matched as a prefix would wrongly cover this window.
            o.label = "mainframe";
            o.page = "outsider.html";
            o.width = 400;
            o.height = 300;
            auto created = app.create_window(o);
            if (!created.ok()) inv.responder.reject(created.error().message);
            else inv.responder.resolve(nullptr);
        } else {
            // False means the command was not served here and leaves the answer to the framework.
            return false;
        }
        return true;
    });
    auto icon = ctx.default_window_icon;
    builder.setup([icon](App& app) {
        kova::e2e::open_main_window(app, "[e2e-gate]", {640, 480, {"window.__KOVA_WIN__ = { solo: false };"}});
        if (icon) app.set_icon("main", *icon);
    });
    return kova::e2e::run(builder);
}
