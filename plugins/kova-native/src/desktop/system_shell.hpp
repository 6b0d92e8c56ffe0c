#pragma once
// What the plugin asks of the desktop outside the program: showing an item in the file manager and
// starting a program. The program uses the session bus and posix_spawn; tests record the calls instead.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kova/result.hpp"

namespace kova::native {

class SystemShell {
public:
    virtual ~SystemShell() = default;
    // Asks the file manager to open the folder holding `path` with it selected; refused when the request
    // was not delivered.
    virtual Status show_item(const std::string& path) = 0;
    // Starts argv[0], searched on PATH, with exactly these arguments and no shell, and does not wait for
    // it. A failure's code is the errno value of the start.
    virtual Status launch(const std::vector<std::string>& argv) = 0;
};

// org.freedesktop.FileManager1.ShowItems on the session bus; posix_spawnp, the child reaped in the
// background.
std::shared_ptr<SystemShell> make_system_shell();

}  // namespace kova::native
