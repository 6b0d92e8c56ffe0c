#pragma once
// The shell registration as start-up sees it: the two command-line modes call it, and an installed copy
// whose registration is stale has it written again in the background.
#include <optional>
#include <string>
#include <string_view>

#include "kova/result.hpp"

namespace kova::host {

class Registration {
public:
    virtual ~Registration() = default;
    // Writes the registration; the first failure ends it.
    virtual Status register_shell() = 0;
    // Removes it; fails only when the user's Software\Classes key cannot be opened (other failures are
    // passed over).
    virtual Status unregister_shell() = 0;
};

// The command stored under each program identifier: the executable in quotes, then "%1" in quotes.
std::string open_command();
std::string open_command_for(std::string_view exe_path);

// Writes and removes only the two entries the start-up freshness test reads. Stands in until the full
// shell registration (file types, capabilities, shortcuts) is built.
class MinimalRegistration final : public Registration {
public:
    Status register_shell() override;
    Status unregister_shell() override;
};

}  // namespace kova::host
