/*
 * Turns a command name sent by a page into one call and one answer. handle_app_invoke finds the
 * row in kRows; the row reads its arguments and mostly passes them to now, which calls the body on
 * the spot, or to later, which gives it to the runtime, and both finish in send. A reader that
 * refuses an argument has already answered the request, so its empty result means stop without
 * replying. The window commands take a path of their own and call docwin directly.
 */
#include "dispatcher.hpp"

#include <memory>

#include "commands.hpp"
#include "doc_window.hpp"
#include "open_documents.hpp"
#include "window_state.hpp"

namespace kova::host {

// The members are filled by position, in the order fw::Reply declares them: kind, JSON, bytes,
// error text, one that stays empty in all four makers, and the exact JSON text. A change of order
// there has to be followed here.
Answer json_answer(fw::Json value) { return {fw::Reply::Kind::Json, std::move(value), {}, {}, {}, {}}; }
Answer json_text_answer(std::string text, fw::Json value) {
    return {fw::Reply::Kind::Json, std::move(value), {}, {}, {}, std::move(text)};
}
Answer bytes_answer(fw::Bytes bytes) { return {fw::Reply::Kind::Bytes, nullptr, std::move(bytes), {}, {}, {}}; }
Answer failure(std::string text) { return {fw::Reply::Kind::Error, nullptr, {}, std::move(text), {}, {}}; }

namespace {

void send(const fw::Responder& responder, Answer answer) {
    switch (answer.kind) {
        case fw::Reply::Kind::Json:
            // An empty json_text means there is no prepared text, so the value is sent instead.
            // This also holds for json_text_answer called with an empty text.
            if (answer.json_text.empty()) responder.resolve(std::move(answer.json));
            else responder.resolve_text(std::move(answer.json_text), std::move(answer.json));
            break;
        case fw::Reply::Kind::Bytes: responder.resolve_bytes(std::move(answer.bytes)); break;
        case fw::Reply::Kind::Error: responder.reject(std::move(answer.error)); break;
    }
}

// Each reader answers a missing or malformed argument with the framework's refusal and gives nothing; a
// command reads its arguments in the order of its row, so the first bad one is the one refused.
using Text = std::optional<std::string>;

// A body that runs on the main thread, given what its arguments read.
template <class Body, class... Values>
void now(fw::Invoke& inv, fw::App& app, const Body& body, std::optional<Values>... values) {
    // One empty value is enough to skip the body. Nothing is sent then, because the reader that
    // gave the empty value has replied, and a second answer must not follow.
    if ((... && values.has_value())) send(inv.responder, body(app, std::move(*values)...));
}
template <class Body>
void now(fw::Invoke& inv, fw::App& app, const Body& body) {
    send(inv.responder, body(app));
}

// A body that runs as a task on the runtime (it may wait on other processes); the task answers when it ends.
template <class Body, class... Values>
void later(fw::Invoke& inv, fw::App& app, const Body& body, std::optional<Values>... values) {
    if (!(... && values.has_value())) return;
    // The task owns copies of the body and the responder and the moved argument values, so it
    // needs neither the invoke nor the AppBodies after this call returns. The app is held by
    // reference and must outlive the task.
    app.runtime().spawn_blocking(
        [&app, body, responder = inv.responder, ... v = std::move(*values)]() mutable { send(responder, body(app, std::move(v)...)); });
}
template <class Body>
void later(fw::Invoke& inv, fw::App& app, const Body& body) {
    // Without arguments the body goes to spawn, not spawn_blocking as above; update_check and
    // update_apply come this way.
    app.runtime().spawn([&app, body, responder = inv.responder] { send(responder, body(app)); });
}

using Has = bool (*)(const AppBodies&);
using Call = void (*)(fw::App&, fw::Invoke&, const AppBodies&);

// Both members are plain function pointers, so the lambdas in the table can capture nothing and
// get the bodies through their parameters.
struct Row {
    std::string_view name;  // exact bytes, case-sensitive
    Has has;                // false: no body yet, and the framework answers "not found"
    Call call;              // reads the arguments and answers, now or from its task
};

// Makes one plain function for each AppBodies member, true when that std::function holds a target.
// The member named in a row here must be the one the row calls, since calling an empty
// std::function throws.
template <auto Member>
bool built(const AppBodies& b) {
    return static_cast<bool>(b.*Member);
}
bool always(const AppBodies&) { return true; }

void window_state(fw::App& app, fw::Invoke& inv, const AppBodies&) {
    fw::Args args(inv);
    auto path = args.opt_text("path");
    // The opt_ readers give an optional inside an optional: the outer one is empty when the
    // argument was refused, the inner one when the page left it out. A missing path therefore
    // passes this test and reaches the report as empty.
    if (!path) return;
    auto paths = args.opt_text_list("paths");
    if (!paths) return;
    auto busy = args.boolean("busy");
    if (!busy) return;
    auto product = args.text("product");
    if (!product) return;
    auto dirty = args.opt_boolean("dirty");
    if (!dirty) return;
    // The label comes from the request and not from an argument, so a page reports only for its
    // own window. The entry is up to date before the page gets its reply.
    docwin::record_window_state(app, inv.request.window_label,
                                docwin::WindowReport{std::move(*path), std::move(*paths), *busy, std::move(*product), *dirty});
    inv.responder.resolve(nullptr);
}

// Arguments are read one after another, each only when those before it were good.
Text text(fw::Args& a, const char* key, bool go = true) { return go ? a.text(key) : std::nullopt; }

// The count must match the rows exactly: with fewer, the array still compiles and its tail holds
// empty names with null function pointers.
const std::array<Row, 25> kRows{{
    {"take_opened", always,
     [](fw::App& app, fw::Invoke& inv, const AppBodies&) { inv.responder.resolve(docwin::take_opened(app, inv.request.window_label)); }},
    {"window_state", always, window_state},
    {"close_window", always,
     [](fw::App& app, fw::Invoke& inv, const AppBodies&) {
         docwin::close_window(app, inv.request.window_label);
         inv.responder.resolve(nullptr);
     }},
    {"open_paths", always,
     [](fw::App& app, fw::Invoke& inv, const AppBodies&) {
         // The invoke itself moves into the task, which leaves the caller's object moved from.
         app.runtime().spawn([&app, inv = std::move(inv)]() mutable { docwin::open_paths_task(app, std::move(inv)); });
     }},
    {"new_window", always,
     [](fw::App& app, fw::Invoke& inv, const AppBodies&) {
         app.runtime().spawn([&app, inv = std::move(inv)]() mutable { docwin::new_window_task(app, std::move(inv)); });
     }},
    {"assoc_exts", built<&AppBodies::assoc_exts>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.assoc_exts); }},
    {"default_apps", built<&AppBodies::default_apps>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { later(inv, app, b.default_apps, fw::Args(inv).text_list("exts")); }},
    {"make_default_apps", built<&AppBodies::make_default_apps>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { later(inv, app, b.make_default_apps, fw::Args(inv).text_list("exts")); }},
    {"write_temp", built<&AppBodies::write_temp>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { send(inv.responder, b.write_temp(app, inv.request)); }},
    {"write_temp_b64", built<&AppBodies::write_temp_b64>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) {
         fw::Args a(inv);
         // Read in its own statement because C++ leaves the evaluation order of call arguments
         // open; the data is then read only if the name was good.
         Text name = text(a, "name");
         now(inv, app, b.write_temp_b64, name, text(a, "data", name.has_value()));
     }},
    {"read_temp", built<&AppBodies::read_temp>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.read_temp, fw::Args(inv).text("path")); }},
    {"recent_list", built<&AppBodies::recent_list>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.recent_list); }},
    {"recent_put", built<&AppBodies::recent_put>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.recent_put, fw::Args(inv).value("entry")); }},
    {"recent_remove", built<&AppBodies::recent_remove>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.recent_remove, fw::Args(inv).text("uri")); }},
    {"note_list", built<&AppBodies::note_list>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.note_list, fw::Args(inv).text("path")); }},
    {"note_read", built<&AppBodies::note_read>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.note_read, fw::Args(inv).text("path")); }},
    {"note_read_text", built<&AppBodies::note_read_text>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.note_read_text, fw::Args(inv).text("path")); }},
    {"note_write", built<&AppBodies::note_write>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { send(inv.responder, b.note_write(app, inv.request)); }},
    {"note_write_text", built<&AppBodies::note_write_text>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) {
         fw::Args a(inv);
         Text path = text(a, "path");
         now(inv, app, b.note_write_text, path, text(a, "text", path.has_value()));
     }},
    {"note_write_b64", built<&AppBodies::note_write_b64>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) {
         fw::Args a(inv);
         Text path = text(a, "path");
         now(inv, app, b.note_write_b64, path, text(a, "data", path.has_value()));
     }},
    {"note_remove", built<&AppBodies::note_remove>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.note_remove, fw::Args(inv).text("path")); }},
    {"update_status", built<&AppBodies::update_status>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { now(inv, app, b.update_status); }},
    {"update_check", built<&AppBodies::update_check>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { later(inv, app, b.update_check); }},
    {"update_apply", built<&AppBodies::update_apply>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) { later(inv, app, b.update_apply); }},
    {"update_settings", built<&AppBodies::update_settings>,
     [](fw::App& app, fw::Invoke& inv, const AppBodies& b) {
         fw::Args a(inv);
         std::optional<bool> automatic = a.boolean("auto");
         // The test is for a value, not for true: with auto given as false the channel is still
         // read and the body runs.
         now(inv, app, b.update_settings, automatic, text(a, "channel", automatic.has_value()));
     }},
}};

}  // namespace

const std::array<std::string_view, 25>& app_command_names() {
    // Filled from kRows on the first call, so the names keep the order of the rows and a renamed
    // command needs changing in one place only.
    static const std::array<std::string_view, 25> names = [] {
        std::array<std::string_view, 25> out{};
        for (size_t i = 0; i < kRows.size(); ++i) out[i] = kRows[i].name;
        return out;
    }();
    return names;
}

bool handle_app_invoke(fw::App& app, fw::Invoke& inv, const AppBodies& b) {
    for (const Row& row : kRows) {
        if (row.name != inv.request.cmd) continue;
        // Tested before any argument is read, since a reader might answer the request, and a false
        // return promises that nobody has.
        if (!row.has(b)) return false;
        // A row may move the invoke away, so it must not be read after this call.
        row.call(app, inv, b);
        return true;
    }
    return false;
}

fw::InvokeHandler make_app_invoke_handler(AppBodies bodies) {
    // Copies of the handler share this one constant set, so the commands that have a body are
    // settled here; a body added to AppBodies later would not be seen.
    auto shared = std::make_shared<const AppBodies>(std::move(bodies));
    return [shared](fw::App& app, fw::Invoke& inv) { return handle_app_invoke(app, inv, *shared); };
}

}  // namespace kova::host
