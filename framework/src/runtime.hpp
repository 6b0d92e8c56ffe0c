#pragma once
// The task runtime: a fixed pool of workers for short tasks, an elastic pool for blocking work (file I/O,
// dialogs, downloads) and a timer. GUI work never runs here; it is posted to the main thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kova::fw {

class TaskRuntime {
public:
    using Task = std::function<void()>;
    explicit TaskRuntime(unsigned workers = 0, unsigned max_blocking = 64);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(Task task);           // short task on the worker pool
    void spawn_blocking(Task task);  // may block for long; gets a thread of the blocking pool
    // Runs `task` once after `delay` on the worker pool. Returns an id for cancel().
    uint64_t after(std::chrono::milliseconds delay, Task task);
    bool cancel(uint64_t id);

    template <class F>
    auto run_blocking(F f) -> std::future<decltype(f())> {
        auto p = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto fut = p->get_future();
        spawn_blocking([p] { (*p)(); });
        return fut;
    }

    void shutdown();  // stops accepting work, joins every thread after draining queued tasks

private:
    struct Pool {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<Task> queue;
        std::vector<std::thread> threads;
        unsigned idle = 0;
    };
    void worker_loop();
    void blocking_loop();
    void timer_loop();

    bool stopping_ = false;
    Pool workers_;
    Pool blocking_;
    unsigned max_blocking_;
    unsigned blocking_live_ = 0;
    std::condition_variable blocking_done_;

    std::mutex timer_mu_;
    std::condition_variable timer_cv_;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<uint64_t, Task>> timers_;
    uint64_t next_timer_ = 1;
    std::thread timer_thread_;
};

}  // namespace kova::fw
