// The program's start path up to the first page's DOMContentLoaded: framework, GTK backend, page server,
// init scripts and the command channel, exactly as the program uses them, then exit.
#include "app.hpp"
#include "gtk/gtk_backend.hpp"

using namespace kova::fw;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto backend = make_gtk_backend({});
    if (!backend) return 2;
    AppBuilder builder(std::move(*backend));
    AppConfig config;
    config.policy.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:";
    builder.config(config).assets(std::make_unique<FolderAssets>(argv[1]));
    builder.invoke_handler([](App& app, Invoke& inv) {
        if (inv.request.cmd != "loaded") return false;
        inv.responder.resolve(nullptr);
        app.exit(0);
        return true;
    });
    builder.setup([](App& app) {
        WindowOptions o;
        o.label = "main";
        o.init_scripts = {"document.addEventListener('DOMContentLoaded', () => window.__kovaHost.invoke('loaded'));"};
        (void)app.create_window(o);
    });
    auto app = builder.build();
    if (!app) return 2;
    return (*app)->run({});
}
