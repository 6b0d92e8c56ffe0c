/*
 * Runs an application over a window backend: the builder collects the parts, build() moves them
 * into an App, and run() gives the calling thread to the backend's loop until it quits. Calls from
 * pages enter at on_invoke, pass the key check and the access gate, and go on to a plugin or the
 * invoke handler. Events travel the other way, as scripts evaluated in the pages. Window work is
 * carried to the main thread, either waited for or merely posted, while assets are served from the
 * runtime's blocking pool.
 */
#include "app.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "global_script.hpp"

namespace kova::fw {

// Does not return. Aborting skips destructors and exit handlers, and a null detail leaves out the
// separating space as well.
void fatal(const char* message, const char* detail) {
    std::fprintf(stderr, "%s%s%s\n", message, detail ? " " : "", detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

// Gives two lowercase digits a byte, so 16 bytes become 32 characters. getrandom may deliver less
// than asked, hence the loop; a failure ends the process rather than yield a weak key.
std::string random_key_hex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n <= 0) fatal("no random bytes for the invoke key");
        got += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : buf) {
        // High half first: 0xA7 gives index 10, 'a', then index 7, '7'.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Invalid UTF-8 is replaced instead of making dump throw, so text from outside can be passed in.
std::string js_string(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

AppBuilder::AppBuilder(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
AppBuilder::~AppBuilder() = default;
// Setters that take a single part replace the earlier one, while plugins and setup hooks add up in
// call order.
AppBuilder& AppBuilder::config(AppConfig config) { config_ = std::move(config); return *this; }
AppBuilder& AppBuilder::assets(std::unique_ptr<AssetProvider> provider) { assets_ = std::move(provider); return *this; }
AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); return *this; }
AppBuilder& AppBuilder::setup(std::function<void(App&)> hook) { setup_.push_back(std::move(hook)); return *this; }
AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); return *this; }
AppBuilder& AppBuilder::access_check(AccessCheck check) { access_check_ = std::move(check); return *this; }
AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) { window_event_ = std::move(handler); return *this; }
AppBuilder& AppBuilder::on_drop(DropHandler handler) { drop_ = std::move(handler); return *this; }
AppBuilder& AppBuilder::runtime_threads(unsigned workers) { workers_ = workers; return *this; }

// Empties the builder, so a second build() fails with "no window backend". Plugins are set up only
// once the App is fully constructed, and before the loop starts.
Result<std::unique_ptr<App>> AppBuilder::build() {
    if (!backend_) return fail("no window backend");
    if (!assets_) return fail("no asset provider");
    // The constructor is private to App and its builder, so std::make_unique could not reach it.
    std::unique_ptr<App> app(new App(*this));
    for (auto& plugin : app->plugins_) plugin->setup(*app);
    return app;
}

App::App(AppBuilder& b)
    : backend_(std::move(b.backend_)),
      config_(std::move(b.config_)),
      assets_(std::move(b.assets_)),
      plugins_(std::move(b.plugins_)),
      setup_(std::move(b.setup_)),
      invoke_handler_(std::move(b.invoke_handler_)),
      access_check_(std::move(b.access_check_)),
      window_event_(std::move(b.window_event_)),
      drop_(std::move(b.drop_)),
      runtime_(std::make_unique<TaskRuntime>(b.workers_)),
      invoke_key_(random_key_hex(16)) {
    // State registered on the builder moves into the application; later registrations keep earlier values.
    state_.adopt(b.state_);
    // A builtin is added only if no plugin of that name was given, which lets an application
    // supply its own "window", "event" or "app".
    for (const char* name : {"window", "event", "app"}) {
        bool present = false;
        for (auto& p : plugins_) present |= p->name() == name;
        if (present) continue;
        if (std::string(name) == "window") plugins_.push_back(make_window_plugin());
        else if (std::string(name) == "event") plugins_.push_back(make_event_plugin());
        else plugins_.push_back(make_app_plugin());
    }
    // Attached last, because this hands the backend a pointer to the App; the key, state and
    // plugins are in place by then.
    backend_->attach(this);
}

// Off the main thread, with the loop still running, windows are left alone and only the runtime is
// shut down.
App::~App() {
    // Windows go first: their close cancels anything a task still waits for on them (a file dialog), so
    // the runtime can then drain.
    if (backend_->on_main_thread() || !backend_->running())
        for (const auto& label : backend_->labels()) backend_->destroy(label);
    // Done before members are destroyed, since asset tasks reach assets_ and config_ through this.
    runtime_->shutdown();
}

// The handler is stored before the loop starts because started() already uses it. The Exit event
// is sent after the loop has returned; changing the code in the event does not alter the returned
// value.
int App::run(RunEventHandler handler) {
    run_event_ = std::move(handler);
    backend_->run([this] { started(); });
    RunEvent exit_event{RunEventKind::Exit};
    exit_event.exit_code = exit_code_;
    if (run_event_) run_event_(*this, exit_event);
    return exit_code_;
}

// Assets come first so that setup hooks can rely on them, and Ready follows once the hooks are
// done.
void App::started() {
    assets_->setup(*this);
    for (auto& hook : setup_) hook(*this);
    RunEvent ready{RunEventKind::Ready};
    if (run_event_) run_event_(*this, ready);
}

// Returns at once; the code is set on the main thread. exiting_ is raised before quit() so that
// windows destroyed on the way out do not trigger another ExitRequested.
void App::exit(int code) {
    post_main([this, code] {
        exit_code_ = code;
        exiting_ = true;
        backend_->quit();
    });
}

// An empty variable counts as unset. With HOME=/home/u, no XDG_CONFIG_HOME and identifier "demo",
// the result is /home/u/.config/demo; without HOME it is /tmp/.config/demo. The folder is not
// created here.
std::string App::app_data_dir() const {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.config";
    return base + "/" + config_.identifier;
}

// Follows the same steps with XDG_DATA_HOME and .local/share.
std::string App::app_cache_dir() const {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.local/share";
    return base + "/" + config_.identifier;
}

// The order of the list matters: interface, global scripts, freeze, then the window's own scripts.
std::vector<std::string> App::page_scripts(const WindowOptions& options) const {
    Json boot = {{"key", invoke_key_}, {"label", options.label}, {"version", config_.version}};
    std::vector<std::string> scripts;
    // The key is passed as a function argument, so it stays inside the closure instead of becoming
    // a page global.
    scripts.push_back(std::string("(function(boot){") + kGlobalInterfaceScript + "})(" + boot.dump() + ");");
    for (const auto& s : config_.global_scripts) scripts.push_back(s);
    // Global scripts may still extend __kovaHost before this point; the window's scripts after it
    // can no longer add or replace its members.
    scripts.push_back("window.__kovaHost&&Object.freeze(window.__kovaHost);");
    for (const auto& s : options.init_scripts) scripts.push_back(s);
    return scripts;
}

// Checking and creating happen in one main-thread step, so two threads asking for the same label
// cannot both pass the check.
Status App::create_window(WindowOptions options) {
    return on_main([this, options = std::move(options)]() -> Status {
        if (backend_->has_window(options.label)) return fail("a window labelled " + options.label + " already exists");
        auto created = backend_->create_window(options, page_scripts(options));
        // Gives callers some text to show when the backend reports an error without a message.
        if (!created.ok() && created.error().message.empty()) return fail("window creation failed");
        return created;
    });
}

// Calls through on_main wait for the result, which is why capturing arguments by reference is
// enough.
bool App::has_window(const std::string& label) { return on_main([&] { return backend_->has_window(label); }); }
std::vector<std::string> App::window_labels() { return on_main([&] { return backend_->labels(); }); }
void App::show(const std::string& label) { on_main([&] { backend_->show(label); }); }
void App::focus(const std::string& label) { on_main([&] { backend_->focus(label); }); }
// Posted without waiting, so the label is captured by copy: the caller's string may be gone when
// the closure runs.
void App::close(const std::string& label) { post_main([this, label] { backend_->request_close(label); }); }
void App::destroy(const std::string& label) { post_main([this, label] { backend_->destroy(label); }); }
void App::set_title(const std::string& label, const std::string& title) { on_main([&] { backend_->set_title(label, title); }); }
void App::set_icon(const std::string& label, const RgbaImage& icon) { on_main([&] { backend_->set_icon(label, icon); }); }
void App::set_app_id(const std::string& label, const std::string& app_id) { on_main([&] { backend_->set_app_id(label, app_id); }); }
void App::minimize(const std::string& label) { on_main([&] { backend_->minimize(label); }); }
void App::toggle_maximize(const std::string& label) { on_main([&] { backend_->toggle_maximize(label); }); }
bool App::is_maximized(const std::string& label) { return on_main([&] { return backend_->is_maximized(label); }); }
void App::start_dragging(const std::string& label) { on_main([&] { backend_->start_dragging(label); }); }

// For event "saved", target "*" and payload {"n":1} this gives
// window.__kovaHost&&window.__kovaHost.__emit("saved","*",{"n":1}); and the guard makes it a no-op
// on a page lacking the interface.
static std::string emit_script(const std::string& event, const std::string& target, const std::string& payload_text) {
    return "window.__kovaHost&&window.__kovaHost.__emit(" + js_string(event) + "," + js_string(target) + "," + payload_text + ");";
}
static std::string emit_script(const std::string& event, const std::string& target, const Json& payload) {
    return emit_script(event, target, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The payload is turned into text before posting, so later changes to it have no effect. The
// window is looked up when the closure runs, as it may have closed meanwhile.
void App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
    std::string script = emit_script(event, label, payload);
    post_main([this, label, script] {
        if (backend_->has_window(label)) backend_->eval(label, script);
    });
}

// Labels are read when the closure runs, so the event reaches the windows that exist then, not
// those at the time of the call.
void App::emit(const std::string& event, const Json& payload) {
    std::string script = emit_script(event, "*", payload);
    post_main([this, script] {
        for (const auto& label : backend_->labels()) backend_->eval(label, script);
    });
}

// The text is spliced into the script unchecked, so it must be valid JSON.
void App::emit_text(const std::string& event, const std::string& payload_text) {
    std::string script = emit_script(event, "*", payload_text);
    post_main([this, script] {
        for (const auto& label : backend_->labels()) backend_->eval(label, script);
    });
}

// done is called on the pool thread that served the asset, not on the main thread. The path is
// copied because the reference need not outlive this call.
void App::on_asset_request(const std::string& url_path, std::function<void(std::optional<ServedAsset>)> done) {
    // Decompressing and remote downloads must not hold the main loop.
    // The blocking pool: a remote download may hold its thread for long without starving other requests.
    runtime_->spawn_blocking([this, url_path, done = std::move(done)] { done(serve_asset(*assets_, config_.policy, url_path)); });
}

void App::on_invoke(Invoke inv) {
    const InvokeRequest& req = inv.request;
    if (req.invoke_key != invoke_key_) {
        // Never answered: a page without the key learns nothing from the channel.
        std::fprintf(stderr, "[kova-fw] dropped a command request with a wrong invoke key (got \"%s\") for %s\n",
                     req.invoke_key.substr(0, 64).c_str(), req.cmd.substr(0, 128).c_str());
        return;
    }
    // An access check, when set, decides alone, and req.local is not looked at here. Without one,
    // only local requests pass.
    if (access_check_) {
        if (auto allowed = access_check_(req); !allowed.ok()) {
            inv.responder.reject(allowed.error().message);
            return;
        }
    } else if (!req.local) {
        inv.responder.reject("Command " + req.cmd + " not allowed by ACL");
        return;
    }
    static const std::string prefix = "plugin:";
    if (req.cmd.compare(0, prefix.size(), prefix) == 0) {
        // "plugin:window|close|x" gives plugin "window" and command "close", as text from a second
        // bar on is dropped. "plugin:window" gives an empty command.
        std::string rest = req.cmd.substr(prefix.size());
        size_t bar = rest.find('|');
        std::string plugin_name = rest.substr(0, bar);
        std::string command = bar == std::string::npos ? "" : rest.substr(bar + 1);
        if (size_t more = command.find('|'); more != std::string::npos) command.resize(more);
        for (auto& plugin : plugins_) {
            if (plugin->name() != plugin_name) continue;
            // Returning true means the plugin has taken charge of the answer. The first plugin
            // with the name is the only one asked.
            if (!plugin->invoke(*this, command, inv)) inv.responder.reject("Command " + command + " not found");
            return;
        }
        inv.responder.reject("plugin " + plugin_name + " not found");
        return;
    }
    // Commands with the plugin prefix have returned by now, so they do not reach the application's
    // handler.
    if (!invoke_handler_ || !invoke_handler_(*this, inv)) inv.responder.reject("Command " + req.cmd + " not found");
}

// The application's handler goes first, so a window it opens there keeps the label list non-empty
// and the program running. If prevent_exit is set, the program goes on without windows, and the
// question is put again when the last window is next destroyed.
void App::on_window_event(WindowEvent& event) {
    if (window_event_) window_event_(*this, event);
    if (event.kind == WindowEventKind::Destroyed && backend_->labels().empty() && !exiting_) {
        RunEvent requested{RunEventKind::ExitRequested};
        if (run_event_) run_event_(*this, requested);
        if (!requested.prevent_exit) {
            exiting_ = true;
            backend_->quit();
        }
    }
}

// Without a drop handler the answer is false.
bool App::on_files_dropped(const std::string& label, const std::vector<std::string>& paths) {
    return drop_ && drop_(*this, label, paths);
}

}  // namespace kova::fw
