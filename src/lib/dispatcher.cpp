#include "dispatcher.hpp"

#include <memory>

#include "commands.hpp"
#include "doc_window.hpp"
#include "open_documents.hpp"
#include "window_state.hpp"

namespace kova::host {

Answer json_answer(fw::Json value) { return {fw::Reply::Kind::Json, std::move(value), {}, {}}; }
Answer bytes_answer(fw::Bytes bytes) { return {fw::Reply::Kind::Bytes, nullptr, std::move(bytes), {}}; }
Answer failure(std::string text) { return {fw::Reply::Kind::Error, nullptr, {}, std::move(text)}; }

const std::array<std::string_view, 24>& app_command_names() {
    static constexpr std::array<std::string_view, 24> names{
        "take_opened",   "window_state",   "close_window",    "open_paths",     "new_window",
        "assoc_exts",    "default_apps",   "write_temp",      "write_temp_b64", "read_temp",
        "recent_list",   "recent_put",     "recent_remove",   "note_list",      "note_read",
        "note_read_text", "note_write",    "note_write_text", "note_write_b64", "note_remove",
        "update_status", "update_check",   "update_apply",    "update_settings",
    };
    return names;
}

namespace {

void send(const fw::Responder& responder, Answer answer) {
    switch (answer.kind) {
        case fw::Reply::Kind::Json: responder.resolve(std::move(answer.json)); break;
        case fw::Reply::Kind::Bytes: responder.resolve_bytes(std::move(answer.bytes)); break;
        case fw::Reply::Kind::Error: responder.reject(std::move(answer.error)); break;
    }
}

bool window_state(fw::App& app, fw::Invoke& inv) {
    fw::Args args(inv);
    auto path = args.opt_text("path");
    if (!path) return true;
    auto paths = args.opt_text_list("paths");
    if (!paths) return true;
    auto busy = args.boolean("busy");
    if (!busy) return true;
    auto product = args.text("product");
    if (!product) return true;
    auto dirty = args.opt_boolean("dirty");
    if (!dirty) return true;
    docwin::record_window_state(app, inv.request.window_label,
                                docwin::WindowReport{std::move(*path), std::move(*paths), *busy, std::move(*product), *dirty});
    inv.responder.resolve(nullptr);
    return true;
}

// A body that runs as a task on the runtime; the task answers when it ends.
bool as_task(fw::App& app, fw::Invoke& inv, const std::function<Answer(fw::App&)>& body) {
    if (!body) return false;
    app.runtime().spawn([&app, body, responder = inv.responder] { send(responder, body(app)); });
    return true;
}

}  // namespace

bool handle_app_invoke(fw::App& app, fw::Invoke& inv, const AppBodies& b) {
    const std::string& cmd = inv.request.cmd;
    const std::string& label = inv.request.window_label;

    if (cmd == "take_opened") {
        inv.responder.resolve(docwin::take_opened(app, label));
        return true;
    }
    if (cmd == "window_state") return window_state(app, inv);
    if (cmd == "close_window") {
        docwin::close_window(app, label);
        inv.responder.resolve(nullptr);
        return true;
    }
    if (cmd == "open_paths") {
        app.runtime().spawn([&app, inv = std::move(inv)]() mutable { docwin::open_paths_task(app, std::move(inv)); });
        return true;
    }
    if (cmd == "new_window") {
        app.runtime().spawn([&app, inv = std::move(inv)]() mutable { docwin::new_window_task(app, std::move(inv)); });
        return true;
    }
    if (cmd == "update_check") return as_task(app, inv, b.update_check);
    if (cmd == "update_apply") return as_task(app, inv, b.update_apply);

    // The rest run here, on the main thread, reading their arguments in the order of the table.
    fw::Args args(inv);
    auto run = [&](const auto& body, auto&& call) {
        if (!body) return false;
        if (auto answer = call()) send(inv.responder, std::move(*answer));
        return true;
    };
    using Maybe = std::optional<Answer>;
    if (cmd == "assoc_exts") return run(b.assoc_exts, [&]() -> Maybe { return b.assoc_exts(app); });
    if (cmd == "default_apps")
        return run(b.default_apps, [&]() -> Maybe {
            auto exts = args.text_list("exts");
            if (!exts) return std::nullopt;
            return b.default_apps(app, std::move(*exts));
        });
    if (cmd == "write_temp") return run(b.write_temp, [&]() -> Maybe { return b.write_temp(app, inv.request); });
    if (cmd == "write_temp_b64")
        return run(b.write_temp_b64, [&]() -> Maybe {
            auto name = args.text("name");
            if (!name) return std::nullopt;
            auto data = args.text("data");
            if (!data) return std::nullopt;
            return b.write_temp_b64(app, std::move(*name), std::move(*data));
        });
    auto one_text = [&](const std::function<Answer(fw::App&, std::string)>& body, const char* key) {
        return run(body, [&]() -> Maybe {
            auto value = args.text(key);
            if (!value) return std::nullopt;
            return body(app, std::move(*value));
        });
    };
    if (cmd == "read_temp") return one_text(b.read_temp, "path");
    if (cmd == "recent_list") return run(b.recent_list, [&]() -> Maybe { return b.recent_list(app); });
    if (cmd == "recent_put")
        return run(b.recent_put, [&]() -> Maybe {
            auto entry = args.value("entry");
            if (!entry) return std::nullopt;
            return b.recent_put(app, std::move(*entry));
        });
    if (cmd == "recent_remove") return one_text(b.recent_remove, "uri");
    if (cmd == "note_list") return one_text(b.note_list, "path");
    if (cmd == "note_read") return one_text(b.note_read, "path");
    if (cmd == "note_read_text") return one_text(b.note_read_text, "path");
    if (cmd == "note_write") return run(b.note_write, [&]() -> Maybe { return b.note_write(app, inv.request); });
    auto two_texts = [&](const std::function<Answer(fw::App&, std::string, std::string)>& body, const char* first,
                         const char* second) {
        return run(body, [&]() -> Maybe {
            auto a = args.text(first);
            if (!a) return std::nullopt;
            auto c = args.text(second);
            if (!c) return std::nullopt;
            return body(app, std::move(*a), std::move(*c));
        });
    };
    if (cmd == "note_write_text") return two_texts(b.note_write_text, "path", "text");
    if (cmd == "note_write_b64") return two_texts(b.note_write_b64, "path", "data");
    if (cmd == "note_remove") return one_text(b.note_remove, "path");
    if (cmd == "update_status") return run(b.update_status, [&]() -> Maybe { return b.update_status(app); });
    if (cmd == "update_settings")
        return run(b.update_settings, [&]() -> Maybe {
            auto automatic = args.boolean("auto");
            if (!automatic) return std::nullopt;
            auto channel = args.text("channel");
            if (!channel) return std::nullopt;
            return b.update_settings(app, *automatic, std::move(*channel));
        });
    return false;
}

fw::InvokeHandler make_app_invoke_handler(AppBodies bodies) {
    auto shared = std::make_shared<const AppBodies>(std::move(bodies));
    return [shared](fw::App& app, fw::Invoke& inv) { return handle_app_invoke(app, inv, *shared); };
}

}  // namespace kova::host
