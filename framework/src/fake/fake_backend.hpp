#pragma once
// An in-memory window layer for unit tests of host code: no display, no pages. The main loop runs on the
// thread that calls App::run; tests drive it from another thread through the helpers below.
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../backend.hpp"
#include "../page_server.hpp"

namespace kova::fw {

struct FakeWindow {
    WindowOptions options;
    std::vector<std::string> scripts;
    std::string title;
    bool visible = true, focused = false, minimized = false, maximized = false, dragging = false;
    RgbaImage icon;
    std::string app_id;
    std::vector<std::string> evaluated;  // scripts the host evaluated in the page (events)
    int reloads = 0;                        // loads again after the page process ended
    std::vector<std::string> once_scripts;  // of the last such load
};

class FakeBackend final : public Backend {
public:
    FakeBackend();
    void attach(BackendHost* host) override { host_ = host; }
    void post(std::function<void()> fn) override;
    bool on_main_thread() const override;
    void run(std::function<void()> on_started) override;
    void quit() override;
    bool running() const override;

    Status create_window(const WindowOptions& options, const std::vector<std::string>& scripts) override;
    bool has_window(const std::string& label) const override;
    std::vector<std::string> labels() const override;
    void show(const std::string& label) override;
    void focus(const std::string& label) override;
    void request_close(const std::string& label) override;
    void destroy(const std::string& label) override;
    void set_title(const std::string& label, const std::string& title) override;
    void set_icon(const std::string& label, const RgbaImage& icon) override;
    void set_app_id(const std::string& label, const std::string& app_id) override;
    void minimize(const std::string& label) override;
    void toggle_maximize(const std::string& label) override;
    bool is_maximized(const std::string& label) const override;
    bool is_focused(const std::string& label) const override;
    void start_dragging(const std::string& label) override;
    void eval(const std::string& label, const std::string& script) override;
    void snapshot(const std::string& label, const std::string& png_path, std::function<void(bool)> done) override;

    // Test side (any thread but the loop's).
    void wait_started();
    template <class F>
    auto sync(F fn) -> decltype(fn()) {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }
    // Sends a command as the page of `label` would, with the right key unless `key` is given.
    std::future<Reply> invoke(const std::string& label, const std::string& cmd, Json args,
                              std::map<std::string, std::string> headers = {}, std::optional<std::string> key = {},
                              bool local = true);
    std::future<Reply> invoke_raw(const std::string& label, const std::string& cmd, Bytes body,
                                  std::map<std::string, std::string> headers = {});
    std::optional<FakeWindow> window(const std::string& label);
    std::future<std::optional<ServedAsset>> request_asset(const std::string& url_path);
    // A user drops local files on the window's page; true when the host took the drop.
    std::future<bool> drop_files(const std::string& label, std::vector<std::string> paths);
    // The process behind the window's page ends (crash, kill); true when the host had the page loaded again.
    std::future<bool> end_page(const std::string& label);
    // A user clicks the close button of the window.
    void user_close(const std::string& label) { post([this, label] { request_close(label); }); }
    // While on, every window creation fails with this text (empty: creations succeed).
    void fail_creations(std::string error) { sync([this, error] { fail_create_ = error; }); }
    // Number of requests that were dropped without an answer.
    size_t dropped() const { return dropped_.load(); }

private:
    std::future<Reply> send(Invoke inv);
    BackendHost* host_ = nullptr;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false, started_ = false, stopped_ = false;
    std::thread::id loop_thread_;
    std::map<std::string, FakeWindow> windows_;
    std::string fail_create_;
    std::atomic<size_t> dropped_{0};
    std::vector<std::shared_ptr<std::promise<Reply>>> parked_;
};

}  // namespace kova::fw
