#pragma once
// The shell registration as start-up sees it: the two command-line modes call it, and an installed copy
// whose registration is stale has it written again in the background.
#include <optional>
#include <string>
#include <string_view>

namespace kova::host {

class Registration {
public:
    virtual ~Registration() = default;
    // Writes the registration; the text of the first failure.
    virtual std::optional<std::string> register_shell() = 0;
    // Removes it; fails only when the user's Software\Classes key cannot be opened (other failures are
    // passed over).
    virtual std::optional<std::string> unregister_shell() = 0;
};

// The command stored under each program identifier: the executable in quotes, then "%1" in quotes.
std::string open_command();
std::string open_command_for(std::string_view exe_path);

// Writes and removes only the two entries the start-up freshness test reads. Stands in until the full
// shell registration (file types, capabilities, shortcuts) is built.
class MinimalRegistration final : public Registration {
public:
    std::optional<std::string> register_shell() override;
    std::optional<std::string> unregister_shell() override;
};

}  // namespace kova::host
