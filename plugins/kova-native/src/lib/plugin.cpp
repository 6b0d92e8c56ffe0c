#include "plugin.hpp"

#include <array>
#include <string_view>

#include "../desktop/methods.hpp"
#include "allowed.hpp"

namespace kova::native {

namespace {

struct Command {
    std::string_view name;    // what follows "|" in the invoke text
    std::string_view method;  // what the blocking step hands to run_desktop_command
};

// Only commands that do something here. Printing is the web view's own (its print dialog); a system share
// sheet and launching a list of addresses are phone features with nothing on a Linux desktop to hand to,
// and open_url already opens one address with the desktop's handler.
constexpr std::array<Command, 7> kCommands{{
    {"import_uri", "importUri"},
    {"export_to_uri", "exportToUri"},
    {"save_as", "saveAs"},
    {"pick_file", "pickFile"},
    {"reveal", "reveal"},
    {"open_url", "openUrl"},
    {"set_bars", "setBars"},
}};

const Command* find_command(const std::string& name) {
    for (const auto& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

// Answers the call once, whatever happens to the work carrying it: a job that the pool drops without
// running it still gets its answer when the last copy of the guard goes.
class CallGuard {
public:
    CallGuard(fw::Responder responder, std::string command) : responder_(std::move(responder)), command_(std::move(command)) {}
    ~CallGuard() { responder_.reject("blocking job `" + command_ + "` was cancelled"); }
    void answer(const Outcome& outcome) const {
        if (outcome.ok()) responder_.resolve(outcome.value());
        else responder_.reject(outcome.error(), outcome.code());
    }
    const fw::Responder& responder() const { return responder_; }
    const std::string& command() const { return command_; }

private:
    fw::Responder responder_;  // a second answer is dropped by the responder itself
    std::string command_;
};

// `payload` as any JSON value, null included. Without it, or with a byte body, the framework's refusal
// answers the call, naming the bare command.
std::optional<Json> bind_payload(const fw::Invoke& inv, const std::string& command) {
    const auto& body = inv.request.body;
    if (!body.raw && body.json.is_object()) {
        auto it = body.json.find("payload");
        if (it != body.json.end()) return *it;
    }
    fw::Invoke named{inv.request, inv.responder};
    named.request.cmd = command;
    named.request.body.json = Json::object();  // the refusal names a missing key unless the body is raw
    fw::Args(named).value("payload");
    return std::nullopt;
}

void blocking_step(fw::App& app, const CallGuard& call, std::string_view method, Json payload) {
    try {
        (void)app.state<Native>();
        call.answer(run_desktop_command(app, std::string(method), std::move(payload)));
    } catch (const std::exception& e) {
        call.answer(Outcome::failure("blocking job `" + call.command() + "` failed: " + e.what()));
    } catch (...) {
        call.answer(Outcome::failure("blocking job `" + call.command() + "` failed"));
    }
}

class NativePlugin final : public fw::Plugin {
public:
    explicit NativePlugin(NativeOptions options) : options_(std::move(options)) {}
    std::string name() const override { return "kova-native"; }

    void setup(fw::App& app) override {
        // Either is kept when someone registered it first.
        app.manage<Native>(std::move(options_));
        app.manage<Allowed>(kHostStyle);
    }

    bool invoke(fw::App& app, const std::string& command, fw::Invoke& inv) override {
        const Command* cmd = find_command(command);
        if (!cmd) return false;
        auto call = std::make_shared<CallGuard>(inv.responder, command);
        // Binding on a worker; the file work on its own thread of the blocking pool, one job per call.
        app.runtime().spawn([&app, cmd, call, inv = std::move(inv)] {
            auto payload = bind_payload(inv, std::string(cmd->name));
            if (!payload) return;
            app.runtime().spawn_blocking([&app, cmd, call, payload = std::move(*payload)]() mutable {
                blocking_step(app, *call, cmd->method, std::move(payload));
            });
        });
        return true;
    }

private:
    NativeOptions options_;
};

}  // namespace

std::unique_ptr<fw::Plugin> make_kova_native_plugin(NativeOptions options) {
    return std::make_unique<NativePlugin>(std::move(options));
}

Outcome run_desktop_command(fw::App& app, const std::string& method, Json payload) {
    const Json owned = std::move(payload);  // released when the branch returns, whatever the outcome
    if (method == "setBars") return Outcome::success(nullptr);
    if (method == "importUri") return import_uri_method(app, owned);
    if (method == "exportToUri") return export_to_uri_method(app, owned);
    if (method == "saveAs") return save_as_method(app, owned);
    if (method == "pickFile") return pick_file_method(app, owned);
    if (method == "reveal") return reveal_method(app, owned);
    if (method == "openUrl") return open_url_method(app, owned);
    return Outcome::failure(method + ": 데스크톱에서는 쓰지 않습니다");
}

}  // namespace kova::native
