#pragma once
// The per-user shell registration: a program identifier and an open-with entry per file type, the
// application entry, the default-apps capabilities and the Start-menu launchers; and their removal, which
// leaves every value that is not ours.
#include <functional>
#include <optional>
#include <string>

#include "freedesktop.hpp"
#include "registration.hpp"  // host::Registration (src/lib)
#include "registry.hpp"

namespace kova::shellreg {

// What the registration works on; the program's own comes from current_shell_env().
struct ShellEnv {
    registry::Hive hive;
    std::string exe_path;
    std::optional<std::string> appdata;      // the APPDATA variable
    std::function<void()> assoc_changed;     // the shell's "associations changed" notice; nothing here
    std::optional<DesktopEnv> desktop;       // the freedesktop side; nothing leaves the desktop alone
};
ShellEnv current_shell_env();

// The first failing registry step ends the registration with its error; what was written stays.
registry::Status register_shell(const ShellEnv& env);
// Fails only when Software\Classes cannot be opened; every later failure is passed over.
registry::Status unregister_shell(const ShellEnv& env);

// The executable's file name as registry text, or empty when it cannot name one key under Applications.
std::string application_key_name(std::string_view exe_path);

class ShellRegistration final : public host::Registration {
public:
    Status register_shell() override;
    Status unregister_shell() override;
};

}  // namespace kova::shellreg
