#pragma once
// The desktop shell as the host sees it: the running executable, the process's application identity and
// the identity properties of each window. On Linux the process identity becomes the program name that
// GTK derives window classes from, and each window's properties are kept here, where tests read them
// back; the window's own class and icon are set through the framework by the caller.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kova/result.hpp"

namespace kova::shell {

// A failed shell call: its result code and the system's text for it ("Access is denied. (0x80070005)").
using kova::Error;
using kova::Result;
using kova::Status;

// The full path of the running executable; the bare program name when the system cannot tell.
std::string current_exe_path();
constexpr const char* kFallbackExeName = "kova-suite";

// The process's explicit application identity. Must come before the window system is initialised.
Status set_process_app_id(const std::string& id);

enum class WindowProperty { RelaunchCommand, RelaunchDisplayName, RelaunchIcon, AppUserModelId };
const char* property_name(WindowProperty key);  // "System.AppUserModel.RelaunchCommand", ...

// The property store of one window, as the shell hands it out; released when destroyed.
class WindowPropertyStore {
public:
    explicit WindowPropertyStore(std::string window);
    ~WindowPropertyStore();
    WindowPropertyStore(const WindowPropertyStore&) = delete;
    WindowPropertyStore& operator=(const WindowPropertyStore&) = delete;
    Status set(WindowProperty key, const std::string& value);
    Status commit();

private:
    std::string window_;
};

// The store of the window with this label, or the shell's refusal.
Result<std::unique_ptr<WindowPropertyStore>> open_window_store(const std::string& window);

// A program run with an argument vector, never through a shell: PATH is searched for argv[0], standard
// input is empty and standard error is dropped.
struct ProgramRun {
    int status = -1;      // the exit code; -1 when it could not be started or did not exit normally
    std::string output;   // everything it wrote to standard output
};
ProgramRun run_program(const std::vector<std::string>& argv);
// Starts a program the same way, with the caller's standard streams, and does not wait for it: its exit is
// collected in the background. The failure's code is the errno value of the start.
Status launch_program(const std::vector<std::string>& argv);
// Whether PATH holds an executable of this name.
bool has_program(const std::string& name);

// The command that opens this desktop's own default-applications settings, from XDG_CURRENT_DESKTOP and
// the programs present; nothing when this desktop has no such settings.
std::optional<std::vector<std::string>> default_apps_settings_command();

// What the shell was told, and switches that make it refuse (tests).
namespace recorded {
struct PropertyWrite {
    std::string window;
    WindowProperty key;
    std::string value;
};
std::string process_app_id();
std::map<WindowProperty, std::string> window(const std::string& label);
std::vector<PropertyWrite> writes();  // every successful set, in order
size_t commits(const std::string& label);
size_t open_stores();  // stores handed out and not yet released
void reset();
void fail_store(bool on);
void fail_property(std::optional<WindowProperty> key);
void fail_commit(bool on);
}  // namespace recorded

}  // namespace kova::shell
