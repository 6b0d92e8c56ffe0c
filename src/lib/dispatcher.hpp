#pragma once
// The application's command handler: the 25 app commands, their arguments and the thread each runs on.
// The window commands are wired here; every other command runs the body it is given, and one without a
// body yet is answered by the framework as not found.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"

namespace kova::host {

// What a body answers: a JSON value, bytes, or one failure text.
using Answer = fw::Reply;
Answer json_answer(fw::Json value);
// A JSON answer sent as exactly `text` (its members in the order written); `value` is the same answer.
Answer json_text_answer(std::string text, fw::Json value);
Answer bytes_answer(fw::Bytes bytes);
Answer failure(std::string text);

// Bodies of the commands outside the window commands, each with the arguments already read and checked.
// The raw-body commands get the request and read the body and header themselves.
struct AppBodies {
    std::function<Answer(fw::App&)> assoc_exts;
    std::function<Answer(fw::App&, std::vector<std::string> exts)> default_apps;       // runs off the main thread
    std::function<Answer(fw::App&, std::vector<std::string> exts)> make_default_apps;  // runs off the main thread
    std::function<Answer(fw::App&, const fw::InvokeRequest&)> write_temp;  // bytes, header x-name
    std::function<Answer(fw::App&, std::string name, std::string data)> write_temp_b64;
    std::function<Answer(fw::App&, std::string path)> read_temp;
    std::function<Answer(fw::App&)> recent_list;
    std::function<Answer(fw::App&, fw::Json entry)> recent_put;
    std::function<Answer(fw::App&, std::string uri)> recent_remove;
    std::function<Answer(fw::App&, std::string path)> note_list;
    std::function<Answer(fw::App&, std::string path)> note_read;
    std::function<Answer(fw::App&, std::string path)> note_read_text;
    std::function<Answer(fw::App&, const fw::InvokeRequest&)> note_write;  // bytes, header x-path
    std::function<Answer(fw::App&, std::string path, std::string text)> note_write_text;
    std::function<Answer(fw::App&, std::string path, std::string data)> note_write_b64;
    std::function<Answer(fw::App&, std::string path)> note_remove;
    std::function<Answer(fw::App&)> update_status;
    std::function<Answer(fw::App&)> update_check;  // runs as a task
    std::function<Answer(fw::App&)> update_apply;  // runs as a task
    std::function<Answer(fw::App&, bool automatic, std::string channel)> update_settings;
};

// The names, exact bytes, case-sensitive.
const std::array<std::string_view, 25>& app_command_names();

// True for each of the 25 names that has its body (also when the arguments are refused or the body fails:
// the answer is given, now or by its task); false, with the request unanswered, for any other name.
bool handle_app_invoke(fw::App& app, fw::Invoke& inv, const AppBodies& bodies);
fw::InvokeHandler make_app_invoke_handler(AppBodies bodies);

}  // namespace kova::host
