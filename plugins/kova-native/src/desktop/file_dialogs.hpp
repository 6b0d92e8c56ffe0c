#pragma once
// The file-dialog facility: the program shows the desktop's native chooser, tests use a double.
// Both calls block the calling thread (a thread of the blocking pool) until the dialog closes; no path
// stands for dismissal and for every failure of the dialog alike.
#include <optional>
#include <string>
#include <vector>

namespace kova::fw {
class App;
}

namespace kova::native {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" is every file
};

struct DialogRequest {
    std::vector<DialogFilter> filters;
    std::optional<std::string> start_folder;
    std::optional<std::string> file_name;
    std::optional<std::string> title;
    // Label of the window that owns the dialog. The facility looks the window up when it shows the
    // dialog, so a window closed meanwhile leaves the dialog without an owner.
    std::optional<std::string> owner;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::string> open_file(fw::App& app, const DialogRequest& request) = 0;
    // The first filter's first extension is the default one: a name typed without an extension gets it.
    virtual std::optional<std::string> save_file(fw::App& app, const DialogRequest& request) = 0;
};

}  // namespace kova::native
