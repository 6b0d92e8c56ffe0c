/*
 * Chooses between the registration modes and a normal start, and carries the normal start through
 * to the event loop. run_host builds the context, settles the single-instance question, creates
 * the backend and lets assemble attach the hooks from StartParts before the application is built
 * and run. Failures with a message go through fail_start, which prints it and yields the
 * start-failure exit code.
 */
#include "startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "dispatcher.hpp"
#include "drop.hpp"
#include "identity.hpp"
#include "installed_copy.hpp"
#include "registry.hpp"
#include "setup.hpp"
#include "shell.hpp"
#include "wins.hpp"

namespace kova::host {

StartMode start_mode(const std::vector<std::string>& args) {
    // Two separate passes make the result independent of argument order: "--unregister --register"
    // still gives Register.
    for (const auto& a : args)
        if (a == "--register") return StartMode::Register;
    for (const auto& a : args)
        if (a == "--unregister") return StartMode::Unregister;
    return StartMode::Normal;
}

std::optional<std::string> app_product(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--app") {
            // The next argument is taken as it is, even if it starts with '-'. A first "--app" in
            // last place gives nothing.
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
    return std::nullopt;
}

void assemble(fw::AppBuilder& builder, StartParts& parts, const HostContext& context, const std::vector<std::string>& args,
              const std::optional<AttachGuard>& guard) {
    if (guard) (*guard)(builder);
    docwin::manage_wins(builder);
    builder.on_window_event(docwin::on_window_event);
    builder.on_drop(docwin::take_dropped_files);
    if (parts.updater) parts.updater(builder, context);
    if (parts.setup) builder.setup(parts.setup);
    else
        builder.setup([args, start_updates = parts.start_updates, start_stores = parts.start_stores](fw::App& app) {
            if (start_stores) start_stores(app);
            setup_app(app, args, start_updates);
        });
    builder.invoke_handler(parts.app_commands ? parts.app_commands : make_app_invoke_handler({}));
    if (parts.native_plugin) builder.plugin(parts.native_plugin());
}

namespace {

int fail_start(const std::string& why) {
    std::fprintf(stderr, "KOVA Suite 앱을 시작하지 못했습니다: %s\n", why.c_str());
    return kExitStartFailed;
}

}  // namespace

int run_host(const std::vector<std::string>& args, StartParts parts) {
    switch (start_mode(args)) {
        case StartMode::Register:
            if (Status done = parts.registration->register_shell(); !done.ok()) {
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
                return kExitModeFailed;
            }
            return kExitOk;
        case StartMode::Unregister:
            if (Status done = parts.registration->unregister_shell(); !done.ok()) {
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
                return kExitModeFailed;
            }
            return kExitOk;
        case StartMode::Normal:
            break;
    }

    (void)shell::set_process_app_id(docwin::kAppIdentifier);  // a refusal changes nothing that matters

    std::string exe = shell::current_exe_path();
    // Only an installed copy renews its registration, and only when the entry no longer matches
    // the open command for this executable.
    if (is_installed_copy(exe) && !registration_is_fresh(registry::Hive::current_user(), open_command_for(exe))) {
        try {
            // The thread works beside the start and its result is dropped. Its own copy of the
            // shared_ptr keeps the registration object alive however long it takes.
            std::thread([registration = parts.registration] { (void)registration->register_shell(); }).detach();
        } catch (const std::system_error& e) {
            return fail_start(std::string("the registration thread could not be started: ") + e.what());
        }
    }

    HostContext context = parts.build_context();
    // The wrapper takes ownership of the original provider and its result replaces it in the
    // context.
    if (parts.wrap_assets) context.assets = parts.wrap_assets(std::move(context.assets));

    // Before the window system: a second start from a shell without a display still hands its files over.
    std::optional<AttachGuard> guard;
    if (parts.single_instance) {
        guard = parts.single_instance();
        if (!guard) return kExitOk;  // handed over to the running instance
    }

    Result<std::unique_ptr<fw::Backend>> backend = parts.make_backend();
    if (!backend) return fail_start(backend.error().message);
    fw::AppBuilder builder(std::move(*backend));
    // The assets are given away here, so hooks that receive the context later must not rely on
    // that field.
    builder.config(context.config).assets(std::move(context.assets));
    if (context.access_check) builder.access_check(context.access_check);
    assemble(builder, parts, context, args, guard);
    auto app = builder.build();
    if (!app) return fail_start(app.error().message);
    return (*app)->run(parts.on_run_event);
}

void end_process(int code) {
    // _exit does not flush stdio buffers, so pending output has to be written first.
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace kova::host
