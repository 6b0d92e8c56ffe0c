#pragma once
// The program's start: the command-line modes that write or remove the shell registration, and the normal
// start that builds the context, assembles the application in its fixed order and runs the event loop.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "registration.hpp"
#include "second_start.hpp"

namespace kova::host {

enum class StartMode { Register, Unregister, Normal };
// "--register" anywhere (the program path included) wins over "--unregister"; exact bytes only.
StartMode start_mode(const std::vector<std::string>& args);
// The argument after the first "--app" that is not the last argument.
std::optional<std::string> app_product(const std::vector<std::string>& args);

// What the application is built with, taken out of the application context.
struct HostContext {
    fw::AppConfig config;
    std::unique_ptr<fw::AssetProvider> assets;  // the embedded asset table
    fw::AccessCheck access_check;
    nlohmann::json updater;                     // the updater's settings: public key and install mode
};

// The pieces that other parts of the program supply. Every hook is optional unless marked.
struct StartParts {
    std::shared_ptr<Registration> registration;                              // required
    std::function<HostContext()> build_context;                               // required; ends the process itself on failure
    std::function<Result<std::unique_ptr<fw::Backend>>()> make_backend;  // required; an error = no display
    std::function<std::unique_ptr<fw::AssetProvider>(std::unique_ptr<fw::AssetProvider>)> wrap_assets;  // the remote-asset wrapper
    // Piece 1, taken before the window system starts: nothing when a running instance took this start
    // over (the start then ends with 0), otherwise what adds its callback to the builder.
    std::function<std::optional<AttachGuard>()> single_instance;
    std::function<void(fw::AppBuilder&, const HostContext&)> updater;         // piece 4
    std::function<void(fw::App&)> start_updates;                              // the updater's part of the set-up
    std::function<void(fw::App&)> start_stores;                               // the stores' part, before any window
    std::function<void(fw::App&)> setup;                                      // piece 5; default: setup_app
    fw::InvokeHandler app_commands;                                           // piece 6; default: the dispatcher, window commands only
    std::function<std::unique_ptr<fw::Plugin>()> native_plugin;               // piece 7
    fw::RunEventHandler on_run_event;
};

// Exit codes of the start.
constexpr int kExitOk = 0, kExitModeFailed = 1, kExitStartFailed = 101;

// Runs the start and returns the process's exit code: the command-line modes end before anything else
// happens; a normal start returns when the event loop ends.
int run_host(const std::vector<std::string>& args, StartParts parts);

// Adds pieces 1 to 7 to the builder in their fixed order; `guard` is piece 1 when this start took one.
void assemble(fw::AppBuilder& builder, StartParts& parts, const HostContext& context, const std::vector<std::string>& args,
              const std::optional<AttachGuard>& guard);

// Ends the process without running destructors: a detached re-registration may still be at work.
[[noreturn]] void end_process(int code);

}  // namespace kova::host
