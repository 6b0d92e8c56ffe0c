/*
 * Runs a context builder on a second thread and passes its result back through a Job that lives on
 * the caller's stack. The caller joins the thread before it reads the Job, so the two threads
 * share it without a lock. A failed stack setting, thread creation or build goes to stop(), which
 * does not return.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace kova::context {

namespace {

struct Job {
    const ContextBuilder* build;
    std::unique_ptr<fw::AssetProvider> assets;
    std::optional<AppContext> result;
    std::string failure;
};

void* thread_body(void* data) {
    auto* job = static_cast<Job*>(data);
    // Linux allows 15 characters plus the terminator, and this name uses all 15; a longer one
    // would be refused and the thread left unnamed.
    pthread_setname_np(pthread_self(), kContextThreadName);
    // An exception that left a thread's start routine would terminate the process, so it becomes
    // text in the Job instead.
    try {
        job->result.emplace((*job->build)(std::move(job->assets)));
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    // Also covers an exception whose what() is empty.
    if (!job->result && job->failure.empty()) job->failure = "no context";
    return nullptr;
}

[[noreturn]] void stop(const std::string& line) {
    std::string one = line;
    for (char& c : one)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", one.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

AppContext build_context_on_thread(std::unique_ptr<fw::AssetProvider> assets, const ContextBuilder& build) {
    static const ContextBuilder standard = build_app_context;
    Job job{build ? &build : &standard, std::move(assets), std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_body, &job);
    pthread_attr_destroy(&attr);
    // pthread functions return their error code rather than set errno, hence strerror(rc).
    if (rc != 0) stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (!job.result) stop("[kova-app] the generated context panicked during creation: " + job.failure);
    return std::move(*job.result);
}

}  // namespace kova::context
