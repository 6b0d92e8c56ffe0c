#pragma once
// What a normal start does once the event loop runs (setup_app), and what the running instance does when
// the program is started again (on_second_instance): both open the documents named on a command line.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::host {

// The candidate document paths of a command line: after `skip` leading arguments, every argument except
// those beginning with '-', a relative one joined to `cwd` when given, kept only when it names an existing
// file (links followed, folders dropped). Order and duplicates stay.
std::vector<std::string> collect_argv_paths(std::vector<std::string> args, size_t skip, const std::optional<std::string>& cwd);

// Runs once at the first event of the loop, on the main thread: starts the updater (when one is given),
// then records the command line's documents as allowed and opens them, which makes the first window.
void setup_app(fw::App& app, const std::vector<std::string>& args, const std::function<void(fw::App&)>& start_updates);

// The running instance's side of a later start (main thread): records the later start's documents as
// allowed and opens them in a task, without waiting for it.
void on_second_instance(fw::App& app, std::vector<std::string> args, std::string cwd);
void open_second_instance_paths(fw::App& app, std::vector<std::string> paths, std::optional<std::string> product);

}  // namespace kova::host
