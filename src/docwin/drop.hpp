#pragma once
// Files dropped on a page. A page posts the message "kova-drop" with the dropped files attached; each
// file's path is recorded as allowed and the paths are opened with the window they were dropped on as the
// preferred one. On this desktop the web view offers no such message: the window layer hands over the
// local files of a drop instead, filtered as the page's own filter would, in the same message shape.
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace kova::docwin {

// One object attached to a message: a file (with its path when the path could be read) or anything else.
struct AttachedObject {
    bool file = false;
    std::optional<std::string> path;
};

struct WebMessage {
    std::optional<std::string> text;  // none when the message was posted as JSON rather than as a string
    // None when the attached objects cannot be had; an element is none when that object cannot be read.
    std::optional<std::vector<std::optional<AttachedObject>>> objects;
};

enum class MessageStatus { Ok, Failed };

// Handles one web message of the window's page (none: a delivery without event arguments). Only the exact
// text "kova-drop" counts. Failed only when the attached objects cannot be had; then nothing is opened.
MessageStatus on_web_message_drop(fw::App& app, const std::string& label, const WebMessage* message);

// The drop-open task: opens the paths with the window as the preferred target.
void poll_drop_open(fw::App& app, std::vector<std::string> paths, std::string label);

// The extension the page's drop filter reads from a file name: the text after the last '.', lower-cased,
// or the whole name when it has no '.'.
std::string dropped_extension(const std::string& path);

// The window layer's drop: the files whose extension the host opens go on as a "kova-drop" message and
// the drop is taken (true); with none, the page gets the drop as it would without the host (false).
bool take_dropped_files(fw::App& app, const std::string& label, const std::vector<std::string>& paths);

}  // namespace kova::docwin
