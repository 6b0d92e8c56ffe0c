#pragma once
// The file-dialog facility: the program shows the desktop's native chooser, tests use a double.
// Both calls block the calling thread (a thread of the blocking pool) until the dialog closes; no path
// stands for dismissal and for every failure of the dialog alike.
#include <optional>
#include <string>
#include <vector>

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
    std::optional<std::string> owner;  // label of the window that owns the dialog
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::string> open_file(const DialogRequest& request) = 0;
    virtual std::optional<std::string> save_file(const DialogRequest& request) = 0;
};

}  // namespace kova::native
