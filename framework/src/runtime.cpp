/*
 * Runs short tasks on a fixed set of worker threads, long ones on detached threads that come and
 * go with demand, and timed ones on the workers once they fall due. The three parts each have
 * their own mutex, and a task runs with none of them held, so it may queue further work. All three
 * share stopping_: once shutdown() sets it, tasks already queued still run, while spawn() and
 * spawn_blocking() drop new ones.
 */
#include "runtime.hpp"

#include <cstdio>
#include <exception>

namespace kova::fw {

namespace {
// A task that throws must not take its pool thread (and the process) with it.
void run_guarded(TaskRuntime::Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[kova-fw] a task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[kova-fw] a task failed\n");
    }
}
}  // namespace

TaskRuntime::TaskRuntime(unsigned workers, unsigned max_blocking) : max_blocking_(max_blocking ? max_blocking : 1) {
    // hardware_concurrency() may return 0 when the count is unknown, so the floor of two also
    // covers that case.
    if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i) workers_.threads.emplace_back([this] { worker_loop(); });
    timer_thread_ = std::thread([this] { timer_loop(); });
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(Task task) {
    {
        std::lock_guard lock(workers_.mu);
        if (stopping_) return;
        workers_.queue.push_back(std::move(task));
    }
    workers_.cv.notify_one();
}

void TaskRuntime::spawn_blocking(Task task) {
    std::lock_guard lock(blocking_.mu);
    // The task is destroyed without running, so a future from run_blocking() reports a broken
    // promise instead of waiting for ever.
    if (stopping_) return;
    blocking_.queue.push_back(std::move(task));
    // A new thread only when no idle one can take the task; queued work waits at the cap.
    if (blocking_.idle < blocking_.queue.size() && blocking_live_ < max_blocking_) {
        ++blocking_live_;
        std::thread([this] { blocking_loop(); }).detach();
    } else {
        blocking_.cv.notify_one();
    }
}

void TaskRuntime::worker_loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(workers_.mu);
            workers_.cv.wait(lock, [&] { return stopping_ || !workers_.queue.empty(); });
            // The wait ends on work or on stopping_, so an empty queue here means stop; tasks
            // still queued at shutdown run first.
            if (workers_.queue.empty()) return;
            task = std::move(workers_.queue.front());
            workers_.queue.pop_front();
        }
        run_guarded(task);
    }
}

void TaskRuntime::blocking_loop() {
    std::unique_lock lock(blocking_.mu);
    for (;;) {
        if (blocking_.queue.empty()) {
            if (stopping_) break;
            ++blocking_.idle;
            bool woke = blocking_.cv.wait_for(lock, std::chrono::seconds(10),
                                              [&] { return stopping_ || !blocking_.queue.empty(); });
            --blocking_.idle;
            if (!woke) break;  // idle too long: the pool shrinks
            continue;
        }
        Task task = std::move(blocking_.queue.front());
        blocking_.queue.pop_front();
        lock.unlock();
        run_guarded(task);
        lock.lock();
    }
    // Both steps happen under blocking_.mu, so shutdown() cannot see zero and let the object go
    // before the notify is done.
    --blocking_live_;
    blocking_done_.notify_all();
}

uint64_t TaskRuntime::after(std::chrono::milliseconds delay, Task task) {
    std::lock_guard lock(timer_mu_);
    uint64_t id = next_timer_++;
    timers_.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
    timer_cv_.notify_one();
    return id;
}

// Timers are ordered by due time, so finding an id takes a scan. False also covers a task already
// handed to the workers, even if it has not started.
bool TaskRuntime::cancel(uint64_t id) {
    std::lock_guard lock(timer_mu_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.first == id) {
            timers_.erase(it);
            return true;
        }
    return false;
}

void TaskRuntime::timer_loop() {
    std::unique_lock lock(timer_mu_);
    for (;;) {
        if (stopping_) return;
        if (timers_.empty()) {
            timer_cv_.wait(lock);
            continue;
        }
        auto first = timers_.begin();
        if (timer_cv_.wait_until(lock, first->first) == std::cv_status::timeout || std::chrono::steady_clock::now() >= first->first) {
            first = timers_.begin();
            if (first == timers_.end() || first->first > std::chrono::steady_clock::now()) continue;
            Task task = std::move(first->second.second);
            timers_.erase(first);
            lock.unlock();
            spawn(std::move(task));
            lock.lock();
        }
    }
}

void TaskRuntime::shutdown() {
    {
        // Each loop tests stopping_ under its own mutex. Setting it without all three could fall
        // between a loop's test and its wait, and that thread would miss the notify.
        std::scoped_lock lock(workers_.mu, blocking_.mu, timer_mu_);
        if (stopping_ && workers_.threads.empty()) return;
        stopping_ = true;
    }
    workers_.cv.notify_all();
    blocking_.cv.notify_all();
    timer_cv_.notify_all();
    for (auto& t : workers_.threads) t.join();
    workers_.threads.clear();
    if (timer_thread_.joinable()) timer_thread_.join();
    // Blocking threads are detached and cannot be joined, so their live count is awaited instead.
    std::unique_lock lock(blocking_.mu);
    blocking_done_.wait(lock, [&] { return blocking_live_ == 0; });
}

}  // namespace kova::fw
