#include "run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app.hpp"
#include "asset_table/embedded_assets.hpp"
#include "context_thread.hpp"
#include "gtk/gtk_backend.hpp"
#include "lib/kova_native.hpp"

namespace kova {

namespace {
// The front end compiled into the program; KOVA_WEB_DIR serves a folder instead while developing.
std::unique_ptr<fw::AssetProvider> front_end() {
    const char* dir = std::getenv("KOVA_WEB_DIR");
    if (dir && *dir) return std::make_unique<fw::FolderAssets>(dir);
    return embedded_assets();
}
}  // namespace

int run(int argc, char** argv) {
    // The context comes first, before any window or display: a failure here ends the process with 101.
    context::AppContext ctx = context::build_context_on_thread(front_end());
    fw::AppConfig config = context::framework_config(ctx);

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
    builder.config(std::move(config))
        .assets(std::move(ctx.assets))
        .access_check(context::make_command_gate(ctx.access))
        .manage<context::DefaultWindowIcon>(context::DefaultWindowIcon{ctx.default_window_icon})
        .plugin(native::make_kova_native_plugin({}));
    builder.setup([](fw::App& app) {
        fw::WindowOptions main;
        main.label = "main";
        main.title = "KOVA Suite";
        main.width = 1280;
        main.height = 820;
        main.min_width = 800;
        main.min_height = 560;
        main.init_scripts = {"window.__KOVA_WIN__ = { solo: false };"};
        if (auto failed = app.create_window(main)) {
            std::fprintf(stderr, "[kova-app] %s\n", failed->c_str());
            return;
        }
        if (const auto& icon = app.state<context::DefaultWindowIcon>().image) app.set_icon("main", *icon);
    });
    auto app = builder.build(&error);
    if (!app) {
        std::fprintf(stderr, "KOVA Suite 앱을 시작하지 못했습니다: %s\n", error.c_str());
        return 101;
    }
    return app->run({});
}

}  // namespace kova
