/*
 * Runs the host's work on one loop thread and keeps windows as plain records, so that tests can
 * drive a host without a display. Test threads hand closures to post(); run() takes them off the
 * queue one at a time, and they reach the host or the window map from there. The windows and the
 * creation error carry no lock because they are touched on the loop's thread, which is why the
 * test helpers go through post() or sync(). mu_ guards the queue, the loop's flags and the parked
 * promises. attach() must come before anything that reaches the host.
 */
#include "fake_backend.hpp"

namespace kova::fw {

FakeBackend::FakeBackend() = default;

// Usable from any thread. After run() has ended the closure is destroyed unrun, so a promise it
// alone holds breaks and its waiter gets an exception.
void FakeBackend::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mu_);
        if (stopped_) return;
        queue_.push_back(std::move(fn));
    }
    // notify_all, since run() and wait_started() wait on the same condition variable with
    // different conditions, and waking just one could pick the wrong one.
    cv_.notify_all();
}

bool FakeBackend::running() const {
    std::lock_guard lock(mu_);
    return started_;
}

bool FakeBackend::on_main_thread() const {
    std::lock_guard lock(mu_);
    // False before run() and after it, even on the thread that ran the loop.
    return started_ && std::this_thread::get_id() == loop_thread_;
}

void FakeBackend::run(std::function<void()> on_started) {
    {
        std::lock_guard lock(mu_);
        loop_thread_ = std::this_thread::get_id();
        // The flags are reset, so the same backend can be run again; a quit() made before run() is
        // forgotten.
        quit_ = false;
        stopped_ = false;
        started_ = true;
        // At the front, so that the start callback runs before work that was posted ahead of
        // run().
        queue_.push_front(std::move(on_started));
    }
    cv_.notify_all();
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            // Checked before the queue is read: work still waiting when quit() is called does not
            // run.
            if (quit_) break;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called with the lock released, because the work may itself call post() or quit().
        fn();
    }
    // Declared before the lock, so it is destroyed after the lock is released. A dropped closure
    // may hold the last reference to a Watch, whose destructor takes mu_ and would otherwise
    // deadlock.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mu_);
    started_ = false;
    stopped_ = true;
    dropped.swap(queue_);
}

void FakeBackend::quit() {
    {
        std::lock_guard lock(mu_);
        quit_ = true;
    }
    cv_.notify_all();
}

void FakeBackend::wait_started() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return started_; });
}

Status FakeBackend::create_window(const WindowOptions& options, const std::vector<std::string>& scripts) {
    if (options.label.empty()) return fail("a window needs a label");
    if (!fail_create_.empty()) return fail(fail_create_);
    FakeWindow w;
    w.options = options;
    w.scripts = scripts;
    w.title = options.title;
    w.visible = options.visible;
    w.app_id = options.app_id;
    // A label already in use has its record replaced by the new one.
    windows_[options.label] = std::move(w);
    return {};
}

bool FakeBackend::has_window(const std::string& label) const { return windows_.count(label) != 0; }

std::vector<std::string> FakeBackend::labels() const {
    std::vector<std::string> out;
    // The map gives the labels in sorted order, not in order of creation.
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
}

void FakeBackend::show(const std::string& label) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = true;
}
void FakeBackend::focus(const std::string& label) {
    // Focus is exclusive; a label that names no window leaves none focused.
    for (auto& [l, w] : windows_) w.focused = l == label;
    if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = false;
}
void FakeBackend::request_close(const std::string& label) {
    // An unknown label raises no event.
    if (!windows_.count(label)) return;
    WindowEvent event{WindowEventKind::CloseRequested, label};
    host_->on_window_event(event);
    if (!event.prevent_close) destroy(label);
}
void FakeBackend::destroy(const std::string& label) {
    // The record goes first, so has_window() is already false when the host hears of Destroyed. A
    // second call finds nothing and stays silent.
    if (!windows_.erase(label)) return;
    WindowEvent event{WindowEventKind::Destroyed, label};
    host_->on_window_event(event);
}
void FakeBackend::set_title(const std::string& label, const std::string& title) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.title = title;
}
void FakeBackend::set_icon(const std::string& label, const RgbaImage& icon) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.icon = icon;
}
void FakeBackend::set_app_id(const std::string& label, const std::string& app_id) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.app_id = app_id;
}
void FakeBackend::minimize(const std::string& label) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = true;
}
void FakeBackend::toggle_maximize(const std::string& label) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.maximized = !it->second.maximized;
}
bool FakeBackend::is_maximized(const std::string& label) const {
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.maximized;
}
bool FakeBackend::is_focused(const std::string& label) const {
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.focused;
}
void FakeBackend::start_dragging(const std::string& label) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.dragging = true;
}
void FakeBackend::eval(const std::string& label, const std::string& script) {
    if (auto it = windows_.find(label); it != windows_.end()) it->second.evaluated.push_back(script);
}
// There is no page to draw, so the answer is false, given before the call returns.
void FakeBackend::snapshot(const std::string&, const std::string&, std::function<void(bool)> done) { done(false); }

std::optional<FakeWindow> FakeBackend::window(const std::string& label) {
    // The record is copied on the loop's thread, so the caller gets a state that no longer
    // changes. Called on the loop's own thread it would wait for itself.
    return sync([this, label]() -> std::optional<FakeWindow> {
        auto it = windows_.find(label);
        if (it == windows_.end()) return std::nullopt;
        return it->second;
    });
}

std::future<Reply> FakeBackend::send(Invoke inv) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    // The promise is kept by the sink; a request dropped without an answer counts in dropped().
    // Like the real channel, a request dropped without an answer stays pending.
    struct Watch {
        std::shared_ptr<std::promise<Reply>> promise;
        FakeBackend* backend = nullptr;
        bool answered = false;
        ~Watch() {
            if (answered) return;
            // Reached when the last copy of the responder goes unanswered, which includes a
            // request still queued when the loop stops. Parking the promise keeps the future
            // pending; destroying it would make the future throw.
            ++backend->dropped_;
            std::lock_guard lock(backend->mu_);
            backend->parked_.push_back(promise);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->promise = promise;
    watch->backend = this;
    inv.responder = Responder([watch](Reply reply) {
        watch->answered = true;
        watch->promise->set_value(std::move(reply));
    });
    // The closure is mutable so that the request can be moved on to the host instead of copied.
    post([this, inv = std::move(inv)]() mutable { host_->on_invoke(std::move(inv)); });
    return future;
}

std::future<Reply> FakeBackend::invoke(const std::string& label, const std::string& cmd, Json args,
                                       std::map<std::string, std::string> headers, std::optional<std::string> key,
                                       bool local) {
    Invoke inv;
    inv.request.cmd = cmd;
    inv.request.body.json = std::move(args);
    inv.request.headers = std::move(headers);
    inv.request.window_label = label;
    inv.request.webview_label = label;
    inv.request.local = local;
    inv.request.origin = local ? "kova://localhost" : "https://example.com";
    // A key that is given is used even when empty; only an absent one is filled in from the host.
    inv.request.invoke_key = key ? *key : host_->invoke_key();
    return send(std::move(inv));
}

std::future<Reply> FakeBackend::invoke_raw(const std::string& label, const std::string& cmd, Bytes body,
                                           std::map<std::string, std::string> headers) {
    Invoke inv;
    inv.request.cmd = cmd;
    // Marks the bytes, not the JSON value, as the body.
    inv.request.body.raw = true;
    inv.request.body.bytes = std::move(body);
    inv.request.headers = std::move(headers);
    inv.request.window_label = label;
    inv.request.webview_label = label;
    inv.request.origin = "kova://localhost";
    inv.request.invoke_key = host_->invoke_key();
    return send(std::move(inv));
}

std::future<bool> FakeBackend::drop_files(const std::string& label, std::vector<std::string> paths) {
    // Shared, because std::function needs a copyable closure and a promise can only be moved.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    post([this, label, paths = std::move(paths), promise] {
        // The host is not asked about an unknown window; the answer is then false.
        promise->set_value(windows_.count(label) != 0 && host_->on_files_dropped(label, paths));
    });
    return future;
}

std::future<bool> FakeBackend::end_page(const std::string& label) {
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    post([this, label, promise] {
        auto it = windows_.find(label);
        if (it == windows_.end()) return promise->set_value(false);
        WindowEvent event{WindowEventKind::PageEnded, label};
        host_->on_window_event(event);
        if (event.reload) {
            // Looked up again, since the host may have destroyed the window while handling the
            // event.
            it = windows_.find(label);
            if (it != windows_.end()) {
                ++it->second.reloads;
                it->second.once_scripts = event.once_scripts;
            }
        }
        // Tells what the host asked for, even if the window was gone by then.
        promise->set_value(event.reload);
    });
    return future;
}

std::future<std::optional<ServedAsset>> FakeBackend::request_asset(const std::string& url_path) {
    auto promise = std::make_shared<std::promise<std::optional<ServedAsset>>>();
    auto future = promise->get_future();
    post([this, url_path, promise] {
        // The host may answer later and from another thread; the future is ready once it does.
        host_->on_asset_request(url_path, [promise](std::optional<ServedAsset> a) { promise->set_value(std::move(a)); });
    });
    return future;
}

}  // namespace kova::fw
