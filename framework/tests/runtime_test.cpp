/*
 * Exercises TaskRuntime's pooled tasks, blocking tasks and timers under real threads. Latches,
 * promises and shutdown mark when a result may be read, so no test sleeps and hopes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "runtime.hpp"

using namespace kova::fw;
using namespace std::chrono_literals;

TEST(TaskRuntime, BlockingTasksDoNotStarveEachOther) {
    TaskRuntime rt(2, 8);
    // Six tasks that each wait for all others: only works when every one has its own thread.
    std::latch all(6);
    std::atomic<int> done{0};
    for (int i = 0; i < 6; ++i)
        rt.spawn_blocking([&] {
            all.arrive_and_wait();
            ++done;
        });
    auto f = rt.run_blocking([] { return 42; });
    EXPECT_EQ(f.get(), 42);
    rt.shutdown();
    // Read after shutdown, because passing the latch does not yet mean that a task has reached its
    // increment.
    EXPECT_EQ(done.load(), 6);
}

TEST(TaskRuntime, TimersFireInOrderAndCanBeCancelled) {
    TaskRuntime rt(2);
    std::mutex mu;
    std::vector<int> order;
    std::latch fired(2);
    rt.after(40ms, [&] { std::lock_guard l(mu); order.push_back(2); fired.count_down(); });
    rt.after(5ms, [&] { std::lock_guard l(mu); order.push_back(1); fired.count_down(); });
    // Due between the other two, so it would show up in `order` if the cancel had not worked; a
    // second cancel finds nothing left to stop.
    auto id = rt.after(20ms, [&] { std::lock_guard l(mu); order.push_back(99); });
    EXPECT_TRUE(rt.cancel(id));
    EXPECT_FALSE(rt.cancel(id));
    // Waiting comes before locking: the timers need `mu` to reach their count_down.
    fired.wait();
    std::lock_guard l(mu);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(TaskRuntime, ShutdownDrainsQueuedWork) {
    std::atomic<int> n{0};
    {
        // The inner scope destroys the runtime before `n` is read, so its destructor has to run
        // whatever is still queued.
        TaskRuntime rt(1);
        for (int i = 0; i < 100; ++i) rt.spawn([&] { ++n; });
    }
    EXPECT_EQ(n.load(), 100);
}

TEST(TaskRuntime, AThrowingTaskLeavesThePoolWorking) {
    TaskRuntime rt(1, 1);
    rt.spawn([] { throw std::runtime_error("boom"); });
    // An int is no std::exception, so a handler for that type alone would miss it.
    rt.spawn_blocking([] { throw 7; });
    EXPECT_EQ(rt.run_blocking([] { return 5; }).get(), 5);
    std::promise<int> p;
    rt.spawn([&] { p.set_value(6); });
    EXPECT_EQ(p.get_future().get(), 6);
}
