#pragma once
// The windowing layer under the application: WebKitGTK in the program, an in-memory fake in unit tests.
// Every call is made on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ipc.hpp"
#include "kova/result.hpp"
#include "window.hpp"

namespace kova::fw {

class BackendHost {
public:
    virtual ~BackendHost() = default;
    // A page asked for an asset; answer by calling `done` (on any thread).
    virtual void on_asset_request(const std::string& url_path, std::function<void(std::optional<struct ServedAsset>)> done) = 0;
    virtual void on_invoke(Invoke invoke) = 0;
    virtual void on_window_event(WindowEvent& event) = 0;
    virtual const std::string& invoke_key() const = 0;
    // Local files dropped on a window's page, in the order the drop listed them. True when the host takes
    // the drop; false leaves it to the page as an ordinary drop event.
    virtual bool on_files_dropped(const std::string& label, const std::vector<std::string>& paths) { return false; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual void attach(BackendHost* host) = 0;

    // Main loop
    virtual void post(std::function<void()> fn) = 0;  // any thread
    virtual bool on_main_thread() const = 0;
    // Returns when quit() is called. Work posted after that, or still queued then, is dropped unrun, so a
    // thread waiting for it fails instead of waiting for ever.
    virtual void run(std::function<void()> on_started) = 0;
    virtual bool running() const = 0;
    virtual void quit() = 0;

    // Windows (main thread)
    virtual Status create_window(const WindowOptions& options, const std::vector<std::string>& scripts) = 0;
    virtual bool has_window(const std::string& label) const = 0;
    virtual std::vector<std::string> labels() const = 0;
    virtual void show(const std::string& label) = 0;
    virtual void focus(const std::string& label) = 0;
    virtual void request_close(const std::string& label) = 0;  // goes through CloseRequested
    virtual void destroy(const std::string& label) = 0;        // does not
    virtual void set_title(const std::string& label, const std::string& title) = 0;
    virtual void set_icon(const std::string& label, const RgbaImage& icon) = 0;
    // Changes the class given by WindowOptions::app_id on an existing window.
    virtual void set_app_id(const std::string& label, const std::string& app_id) {}
    virtual void minimize(const std::string& label) = 0;
    virtual void toggle_maximize(const std::string& label) = 0;
    virtual bool is_maximized(const std::string& label) const = 0;
    // Whether the window has the keyboard focus; false for a label that names no window.
    virtual bool is_focused(const std::string& label) const { return false; }
    // The toolkit's own window object (a GtkWindow* in the program), for parenting native dialogs; null
    // when there is none.
    virtual void* native_window(const std::string& label) { return nullptr; }
    virtual void start_dragging(const std::string& label) = 0;
    virtual void eval(const std::string& label, const std::string& script) = 0;
    // Writes a PNG of the window's page; calls done(ok) on the main thread.
    virtual void snapshot(const std::string& label, const std::string& png_path, std::function<void(bool)> done) = 0;
};

}  // namespace kova::fw
