#include "run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "gtk/gtk_backend.hpp"

namespace kova {

namespace {
const char* served_tree() {
    const char* dir = std::getenv("KOVA_WEB_DIR");
    return dir && *dir ? dir : KOVA_DEFAULT_WEB_DIR;
}
}  // namespace

int run(int argc, char** argv) {
    fw::AppConfig config;
    config.identifier = "com.veltrima.suite";
    config.product_name = "KOVA Suite";
    config.version = "0.2.4";
    config.policy.csp =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' "
        "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data: blob:; connect-src 'self' ipc: "
        "http://ipc.localhost data: blob:; media-src 'self' data: blob:; frame-src 'self' blob:; object-src 'none'; "
        "base-uri 'self'; form-action 'none'";
    config.policy.exempt = {"style-src"};

    fw::GtkBackendOptions gtk;
    std::string error;
    {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string base = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.local/share";
        gtk.data_dir = base + "/" + config.identifier + "/webview";
        gtk.cache_dir = gtk.data_dir + "/cache";
    }
    gtk.console_to_stdout = std::getenv("KOVA_CONSOLE") != nullptr;
    auto backend = fw::make_gtk_backend(gtk, error);
    if (!backend) {
        std::fprintf(stderr, "KOVA Suite 앱을 시작하지 못했습니다: %s\n", error.c_str());
        return 101;
    }
    fw::AppBuilder builder(std::move(backend));
    builder.config(config).assets(std::make_unique<fw::FolderAssets>(served_tree()));
    builder.setup([](fw::App& app) {
        fw::WindowOptions main;
        main.label = "main";
        main.title = "KOVA Suite";
        main.width = 1280;
        main.height = 820;
        main.min_width = 800;
        main.min_height = 560;
        main.init_scripts = {"window.__KOVA_WIN__ = { solo: false };"};
        if (auto failed = app.create_window(main)) std::fprintf(stderr, "[kova-app] %s\n", failed->c_str());
    });
    auto app = builder.build(&error);
    if (!app) {
        std::fprintf(stderr, "KOVA Suite 앱을 시작하지 못했습니다: %s\n", error.c_str());
        return 101;
    }
    return app->run({});
}

}  // namespace kova
