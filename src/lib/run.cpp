#include "run.hpp"

#include <cstdlib>

#include "app.hpp"
#include "asset_table/embedded_assets.hpp"
#include "context_thread.hpp"
#include "dispatcher.hpp"
#include "gtk/gtk_backend.hpp"
#include "gtk_file_dialogs.hpp"
#include "identity.hpp"
#include "lib/kova_native.hpp"
#include "remote_assets.hpp"
#include "default_apps.hpp"
#include "second_start.hpp"
#include "shell_registration.hpp"
#include "startup.hpp"
#include "stores.hpp"
#include "update/wiring.hpp"
#include "update/apply.hpp"
#ifdef KOVA_E2E_HOOKS
#include "e2e_hooks.hpp"  // the end-to-end test build only (tests/e2e-road)
#include "registry.hpp"
#include "update/check.hpp"
#endif

namespace kova {

namespace {
// The front end compiled into the program. Only the test build serves a folder instead (KOVA_WEB_DIR): the
// shipped program runs no pages but its own.
std::unique_ptr<fw::AssetProvider> front_end() {
#ifdef KOVA_E2E_HOOKS
    const char* dir = std::getenv("KOVA_WEB_DIR");
    if (dir && *dir) return std::make_unique<fw::FolderAssets>(dir);
#endif
    return embedded_assets();
}

#ifdef KOVA_E2E_HOOKS
// The test build's other switches: another update server and registry keys that refuse access.
void test_overrides() {
    if (const char* base = std::getenv("KOVA_UPDATE_BASE_RUNTIME")) update::set_update_base_override(base);
    if (const char* deny = std::getenv("KOVA_REGISTRY_DENY")) registry::Hive::deny_in_current_user(deny);
}
#endif

// The context, built on its own thread (which ends the process with 101 when that fails), as start-up
// takes it.
host::HostContext application_context() {
    context::AppContext ctx = context::build_context_on_thread(front_end());
    host::HostContext out;
    out.config = context::framework_config(ctx);
    out.assets = std::move(ctx.assets);
    out.access_check = context::make_command_gate(ctx.access);
    if (auto it = ctx.configuration.plugins.find("updater"); it != ctx.configuration.plugins.end()) out.updater = it->second;
    return out;
}

Result<std::unique_ptr<fw::Backend>> gtk_backend() {
    fw::GtkBackendOptions gtk;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.local/share";
    gtk.data_dir = base + "/com.veltrima.suite/webview";
    gtk.cache_dir = gtk.data_dir + "/cache";
    gtk.console_to_stdout = std::getenv("KOVA_CONSOLE") != nullptr;
    return fw::make_gtk_backend(gtk);
}
}  // namespace

int run(int argc, char** argv) {
#ifdef KOVA_E2E_HOOKS
    test_overrides();
#endif
    std::vector<std::string> args(argv, argv + argc);
    host::StartParts parts;
    parts.registration = std::make_shared<shellreg::ShellRegistration>();
    parts.build_context = application_context;
    parts.make_backend = gtk_backend;
    parts.native_plugin = [] {
        native::NativeOptions options;
        options.dialogs = dialogs::make_gtk_file_dialogs();
        return native::make_kova_native_plugin(std::move(options));
    };
    parts.wrap_assets = [](std::unique_ptr<fw::AssetProvider> table) {
        desktop::install_remote_assets(table);
        return table;
    };
    parts.single_instance = [args] { return host::take_single_instance(args, docwin::kAppIdentifier); };
    // The window commands are the dispatcher's own; the other bodies join as they are built.
    host::AppBodies bodies;
    stores::add_store_bodies(bodies, stores::app_store_paths());
    shellreg::add_file_type_bodies(bodies);
    update::fill_update_bodies(bodies);
    parts.updater = update::install_updater;
    parts.start_updates = update::start_updates;
    parts.start_stores = [](fw::App& app) { stores::start_stores(app); };
    parts.on_run_event = update::on_run_event;
    parts.app_commands = host::make_app_invoke_handler(std::move(bodies));
#ifdef KOVA_E2E_HOOKS
    e2e::adjust(parts);
#endif
    host::end_process(host::run_host(args, std::move(parts)));
}

}  // namespace kova
