#pragma once
// The application: typed state, plugins, the command gate, windows, events and the run loop, over a Backend.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets.hpp"
#include "kova/result.hpp"
#include "backend.hpp"
#include "ipc.hpp"
#include "page_server.hpp"
#include "runtime.hpp"
#include "state.hpp"
#include "window.hpp"

namespace kova::fw {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual void setup(App& app) {}
    // False when the plugin has no such command; the gate then answers "Command {} not found".
    virtual bool invoke(App& app, const std::string& command, Invoke& invoke) = 0;
};

struct AppConfig {
    std::string identifier = "com.veltrima.suite";
    std::string product_name = "KOVA Suite";
    std::string version = "0.0.0";
    PagePolicy policy;
    std::vector<std::string> global_scripts;  // added after the global interface to every top-level page
};

// Decides between the invoke-key check and routing: ok lets the command through, an error is the rejection.
using AccessCheck = std::function<Status(const InvokeRequest&)>;
using InvokeHandler = std::function<bool(App&, Invoke&)>;
using WindowEventHandler = std::function<void(App&, WindowEvent&)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;
// Files dropped on a window (main thread); true takes the drop, false leaves it to the page.
using DropHandler = std::function<bool(App&, const std::string& label, const std::vector<std::string>& paths)>;

class AppBuilder {
public:
    explicit AppBuilder(std::unique_ptr<Backend> backend);
    ~AppBuilder();
    AppBuilder& config(AppConfig config);
    AppBuilder& assets(std::unique_ptr<AssetProvider> provider);
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& setup(std::function<void(App&)> hook);
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& access_check(AccessCheck check);
    AppBuilder& on_window_event(WindowEventHandler handler);
    AppBuilder& on_drop(DropHandler handler);
    AppBuilder& runtime_threads(unsigned workers);
    template <class T, class... Args>
    AppBuilder& manage(Args&&... args) {
        state_.manage<T>(std::forward<Args>(args)...);
        return *this;
    }
    // Fails only when the builder is missing something it needs.
    Result<std::unique_ptr<App>> build();

private:
    friend class App;
    std::unique_ptr<Backend> backend_;
    AppConfig config_;
    std::unique_ptr<AssetProvider> assets_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::function<void(App&)>> setup_;
    InvokeHandler invoke_handler_;
    AccessCheck access_check_;
    WindowEventHandler window_event_;
    DropHandler drop_;
    unsigned workers_ = 0;
    StateSlots state_;
};

class App final : private BackendHost {
public:
    ~App() override;

    template <class T, class... Args>
    T& manage(Args&&... args) { return state_.manage<T>(std::forward<Args>(args)...); }
    template <class T>
    T& state() const { return state_.get<T>(); }
    template <class T>
    bool has_state() const { return state_.has<T>(); }

    TaskRuntime& runtime() { return *runtime_; }
    const AppConfig& config() const { return config_; }
    AssetProvider& assets() { return *assets_; }
    Backend& backend() { return *backend_; }

    // Runs the event loop on the calling thread, which becomes the main thread. Returns the exit code.
    int run(RunEventHandler handler);
    void exit(int code);

    // Main thread
    void post_main(std::function<void()> fn) { backend_->post(std::move(fn)); }
    bool on_main_thread() const { return backend_->on_main_thread(); }
    // Runs fn on the main thread and waits for it; runs inline when already there.
    template <class F>
    auto on_main(F fn) -> decltype(fn());

    // Windows; callable from any thread.
    Status create_window(WindowOptions options);
    bool has_window(const std::string& label);
    std::vector<std::string> window_labels();
    void show(const std::string& label);
    void focus(const std::string& label);
    void close(const std::string& label);
    void destroy(const std::string& label);
    void set_title(const std::string& label, const std::string& title);
    void set_icon(const std::string& label, const RgbaImage& icon);
    void set_app_id(const std::string& label, const std::string& app_id);
    void minimize(const std::string& label);
    void toggle_maximize(const std::string& label);
    bool is_maximized(const std::string& label);
    void start_dragging(const std::string& label);

    // Events, delivered through the global interface's dispatch function of each page.
    void emit_to(const std::string& label, const std::string& event, const Json& payload);
    void emit(const std::string& event, const Json& payload);
    // The same with the payload given as JSON text, sent exactly as written (members in the caller's order).
    void emit_text(const std::string& event, const std::string& payload_text);

    // Per-user folders named after the identifier.
    std::string app_data_dir() const;
    std::string app_cache_dir() const;

    const std::string& invoke_key() const override { return invoke_key_; }
    // Handles one invocation as if a page had sent it (tests and internal callers).
    void dispatch(Invoke invoke) { on_invoke(std::move(invoke)); }

private:
    friend class AppBuilder;
    explicit App(AppBuilder& builder);
    void on_asset_request(const std::string& url_path, std::function<void(std::optional<ServedAsset>)> done) override;
    void on_invoke(Invoke invoke) override;
    void on_window_event(WindowEvent& event) override;
    bool on_files_dropped(const std::string& label, const std::vector<std::string>& paths) override;
    std::vector<std::string> page_scripts(const WindowOptions& options) const;
    void started();

    std::unique_ptr<Backend> backend_;
    AppConfig config_;
    std::unique_ptr<AssetProvider> assets_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::function<void(App&)>> setup_;
    InvokeHandler invoke_handler_;
    AccessCheck access_check_;
    WindowEventHandler window_event_;
    DropHandler drop_;
    RunEventHandler run_event_;
    StateSlots state_;
    std::unique_ptr<TaskRuntime> runtime_;
    std::string invoke_key_;
    int exit_code_ = 0;
    bool exiting_ = false;
};

template <class F>
auto App::on_main(F fn) -> decltype(fn()) {
    if (on_main_thread()) return fn();
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    // The task lives only in the posted closure: when the loop drops it unrun, get() fails at once.
    post_main([task = std::move(task)] { (*task)(); });
    return result.get();
}

// Plugins the framework brings: the current-window operations, events and application information.
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_app_plugin();

std::string random_key_hex(size_t bytes);
std::string js_string(const std::string& text);  // a JSON/JS string literal

}  // namespace kova::fw
