#pragma once
// The single-instance guard as the first piece of the application: a later start hands its command line
// to the running instance and ends; the running instance opens what it was handed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::host {

// What makes the running instance's listener the application's first piece.
using AttachGuard = std::function<void(fw::AppBuilder&)>;

// The guard itself, taken before the window system starts so that a start without a display still hands
// over. Nothing when a running instance took this start's command line (the process then ends with 0);
// otherwise what attaches the listener to the builder.
std::optional<AttachGuard> take_single_instance(const std::vector<std::string>& args, const std::string& name);

// Both steps at once. False when a running instance took this start's command line: the process then ends with 0 before its
// set-up and before any window exists. Otherwise this process is the running instance (or, when no guard
// can be set up safely, runs on its own after one line on standard error), and once the event loop runs
// every later start's command line reaches on_second_instance on the main thread.
bool add_single_instance(fw::AppBuilder& builder, const std::vector<std::string>& args, const std::string& name);

// This process's working folder; empty when it cannot be read (its folder was removed).
std::string working_folder();

}  // namespace kova::host
