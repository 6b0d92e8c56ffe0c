/*
 * Builds the open command and writes or removes the entries that registration_is_fresh compares,
 * so key paths, value names and command text must stay identical in both places.
 */
#include "registration.hpp"

#include "registry.hpp"
#include "shell.hpp"

namespace kova::host {

// The quotes keep a path with spaces in one piece: /opt/my apps/kova becomes "/opt/my apps/kova"
// "%1".
std::string open_command_for(std::string_view exe_path) { return "\"" + std::string(exe_path) + "\" \"%1\""; }
std::string open_command() { return open_command_for(shell::current_exe_path()); }

Status MinimalRegistration::register_shell() {
    registry::Hive hive = registry::Hive::current_user();
    auto command = hive.create("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command");
    if (!command) return command.error();
    // Nothing is rolled back: a failure further down leaves this command written.
    if (Status done = command->set("", open_command()); !done.ok()) return done;
    auto apps = hive.create("Software\\RegisteredApplications");
    if (!apps) return apps.error();
    return apps->set("KOVA Suite", "Software\\VELTRIMA\\KOVA Suite\\Capabilities");
}

Status MinimalRegistration::unregister_shell() {
    registry::Hive hive = registry::Hive::current_user();
    auto classes = hive.open("Software\\Classes");
    if (!classes) return classes.error();
    (void)classes->remove_tree("KOVA.Suite.docx");
    if (auto apps = hive.open("Software\\RegisteredApplications")) (void)apps->remove_value("KOVA Suite");
    return {};
}

}  // namespace kova::host
