#include "registration.hpp"

#include "registry.hpp"
#include "shell.hpp"

namespace kova::host {

std::string open_command_for(std::string_view exe_path) { return "\"" + std::string(exe_path) + "\" \"%1\""; }
std::string open_command() { return open_command_for(shell::current_exe_path()); }

std::optional<std::string> MinimalRegistration::register_shell() {
    registry::Hive hive = registry::Hive::current_user();
    auto command = hive.create("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command");
    if (!command) return command.error().message;
    if (auto done = command->set("", open_command()); !done.ok()) return done.error().message;
    auto apps = hive.create("Software\\RegisteredApplications");
    if (!apps) return apps.error().message;
    if (auto done = apps->set("KOVA Suite", "Software\\VELTRIMA\\KOVA Suite\\Capabilities"); !done.ok()) return done.error().message;
    return std::nullopt;
}

std::optional<std::string> MinimalRegistration::unregister_shell() {
    registry::Hive hive = registry::Hive::current_user();
    auto classes = hive.open("Software\\Classes");
    if (!classes) return classes.error().message;
    (void)classes->remove_tree("KOVA.Suite.docx");
    if (auto apps = hive.open("Software\\RegisteredApplications")) (void)apps->remove_value("KOVA Suite");
    return std::nullopt;
}

}  // namespace kova::host
