/*
 * Settles which process serves a given name and turns the answer into a callback for the
 * application builder, or into nothing when the command line was handed over. The callback hooks
 * the listener's start into the set-up; each message it then receives is posted to the main thread
 * and ends in on_second_instance.
 */
#include "second_start.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "setup.hpp"
#include "single_instance.hpp"

namespace kova::host {

std::string working_folder() {
    // getcwd with a null buffer allocates the result with malloc, so it has to be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

std::optional<AttachGuard> take_single_instance(const std::vector<std::string>& args, const std::string& name) {
    single_instance::Acquired got = single_instance::acquire(name, {args, working_folder()});
    switch (got.role) {
        case single_instance::Acquired::Role::HandedOver:
            return std::nullopt;
        case single_instance::Acquired::Role::Alone:
            std::fprintf(stderr, "[kova-app] 실행 중인 앱과 이어지지 못해 따로 실행합니다: %s\n", got.why.c_str());
            // A guard that attaches nothing, not nullopt: nullopt would make the caller end the
            // process.
            return AttachGuard([](fw::AppBuilder&) {});
        case single_instance::Acquired::Role::Primary:
            break;
    }
    // Later starts are taken only once the loop runs, after this start's own set-up has made its windows;
    // until then they wait in the listener.
    std::shared_ptr<single_instance::Listener> listener = std::move(got.listener);
    // std::function needs copyable captures, so the listener is held by a shared_ptr that each
    // nested lambda copies.
    return AttachGuard([listener](fw::AppBuilder& builder) {
        builder.setup([listener](fw::App& app) {
            listener->start([&app](single_instance::Message m) {
                app.post_main([&app, m = std::move(m)]() mutable { on_second_instance(app, std::move(m.argv), std::move(m.cwd)); });
            });
        });
    });
}

bool add_single_instance(fw::AppBuilder& builder, const std::vector<std::string>& args, const std::string& name) {
    std::optional<AttachGuard> guard = take_single_instance(args, name);
    if (!guard) return false;
    (*guard)(builder);
    return true;
}

}  // namespace kova::host
