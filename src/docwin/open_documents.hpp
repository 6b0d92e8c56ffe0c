#pragma once
// Every document path that reaches the host goes through open_documents: a window that already shows it
// comes to the front, else a preferred or empty document window gets it queued, else a new document window
// is made for it. Without paths it shows a window instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "wins.hpp"

namespace kova::docwin {

// The key by which documents and windows are matched: the canonical path (links resolved, relative paths
// taken from the working folder), or the text itself when it names nothing. Case is kept: Linux file
// names are case-sensitive.
std::string normalize_path(std::string_view text);

// Whether the window may receive a document it does not show: not excluded, reported, a document window,
// not busy and with nothing waiting for it. Called with both tables locked.
bool can_take_document(const std::string& label, const WindowTable& windows, const OpenedTable& opened,
                       const std::optional<std::string>& exclude);

// The window that receives a document no window shows: the target when it can take it or is a Suite window
// that has reported, else the smallest label (byte order) that can take it; none when no window can.
std::optional<std::string> choose_window(const WindowTable& windows, const OpenedTable& opened,
                                         const std::optional<std::string>& target, const std::optional<std::string>& exclude);

// Runs to its end on the calling thread, which must hold no lock of the registry. `product` counts only
// when `paths` is empty; callers never pass both `target` and `exclude`.
void open_documents(fw::App& app, std::vector<std::string> paths, std::optional<std::string> product,
                    std::optional<std::string> target, std::optional<std::string> exclude);

// The body of the command open_paths {paths, here?, detach?}, run as a task: the paths that pass the open
// check go to open_documents, the calling window preferred (here) or excluded (detach, which wins).
void open_paths_task(fw::App& app, fw::Invoke inv);

}  // namespace kova::docwin
