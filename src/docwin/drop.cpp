#include "drop.hpp"

#include "lib/kova_native.hpp"
#include "open_documents.hpp"

namespace kova::docwin {

MessageStatus on_web_message_drop(fw::App& app, const std::string& label, const WebMessage* message) {
    if (!message || !message->text || *message->text != "kova-drop") return MessageStatus::Ok;
    if (!message->objects) return MessageStatus::Failed;
    std::vector<std::string> paths;
    for (const auto& object : *message->objects)
        if (object && object->file && object->path) paths.push_back(*object->path);
    // Recorded before the task starts, so the page's import can never come first. A failure here (a
    // folder, a missing file) comes back when the page imports the path; the path is opened all the same.
    for (const auto& path : paths) (void)native::file_info(app, path);
    app.runtime().spawn([&app, paths = std::move(paths), label]() mutable { poll_drop_open(app, std::move(paths), label); });
    return MessageStatus::Ok;
}

void poll_drop_open(fw::App& app, std::vector<std::string> paths, std::string label) {
    open_documents(app, std::move(paths), std::nullopt, std::move(label), std::nullopt);
}

std::string dropped_extension(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool take_dropped_files(fw::App& app, const std::string& label, const std::vector<std::string>& paths) {
    const auto& opened_here = native::supported_extensions(app);
    WebMessage message{"kova-drop", std::vector<std::optional<AttachedObject>>{}};
    for (const auto& path : paths)
        if (opened_here.count(dropped_extension(path))) message.objects->push_back(AttachedObject{true, path});
    if (message.objects->empty()) return false;
    on_web_message_drop(app, label, &message);
    return true;
}

}  // namespace kova::docwin
