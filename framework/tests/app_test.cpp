/*
 * Drives an application through a fake backend and checks what its pages would see: replies to
 * commands, injected scripts, events, window closing and served assets. Most tests build a
 * FakeApp, open windows with open_main() and send commands with f.call(), while f.fake gives
 * access to the window records and lower-level calls. Handlers and the test body may run on
 * different threads, hence the atomics, the mutex and the sync() calls before results are read.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "fake_app.hpp"

using namespace kova::fw;
using kova::Status;
using kova::fail;
using test::FakeApp;

namespace {

// Answers with the caller's label and body, so a test can see what reached the plugin. Returning
// false for a command other than `say` leads to the "Command shout not found" refusal checked
// below.
struct Echo final : Plugin {
    std::string name() const override { return "echo"; }
    bool invoke(App&, const std::string& command, Invoke& inv) override {
        if (command != "say") return false;
        inv.responder.resolve({{"label", inv.request.window_label}, {"body", inv.request.body.json}});
        return true;
    }
};

// Handles the application's own commands. False means the command is not known here, and the
// caller then gets a "not found" error.
bool app_commands(App& app, Invoke& inv) {
    const auto& req = inv.request;
    if (req.cmd == "echo_raw") {
        Bytes out = req.body.bytes;
        // Reversing proves that the handler really saw the bytes: 1, 2, 3 must come back as 3, 2,
        // 1.
        std::reverse(out.begin(), out.end());
        inv.responder.resolve_bytes(out);
        return true;
    }
    if (req.cmd == "header") {
        auto it = req.headers.find("x-name");
        // The value goes back as received, with no percent-decoding: the test sends `a%20b.docx`
        // and expects the same text. A missing header gives a JSON null.
        inv.responder.resolve(it == req.headers.end() ? Json() : Json(it->second));
        return true;
    }
    if (req.cmd == "later") {
        // The task may run after this handler has returned, so it holds its own copy of the
        // responder rather than a reference to `inv`.
        app.runtime().spawn([responder = inv.responder] { responder.resolve("from a worker"); });
        return true;
    }
    return false;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the test would carry on
// without the window.
void open_main(FakeApp& f, const std::string& label = "main") {
    WindowOptions o;
    o.label = label;
    o.init_scripts = {"window.__KOVA_WIN__ = { solo: false };"};
    auto created = f.app->create_window(o);
    ASSERT_TRUE(created.ok()) << created.error().message;
}

}  // namespace

TEST(App, RoutesPluginAndAppCommandsWithTheirRefusals) {
    FakeApp f([](AppBuilder& b) {
        b.plugin(std::make_unique<Echo>());
        b.invoke_handler(app_commands);
    });
    open_main(f);
    open_main(f, "doc-1");

    auto said = f.call("doc-1", "plugin:echo|say", {{"x", 1}});
    ASSERT_EQ(said.kind, Reply::Kind::Json);
    EXPECT_EQ(said.json["label"], "doc-1");
    EXPECT_EQ(said.json["body"]["x"], 1);

    // A null `error` marks a command that must succeed: `plugin:echo|say|more` still reaches
    // `say`. The trailing space in `take_opened ` is kept as part of the name, which is why its
    // message has two spaces.
    struct Case {
        const char* cmd;
        const char* error;
    } refusals[] = {
        {"plugin:echo|shout", "Command shout not found"},
        {"plugin:tray|new", "plugin tray not found"},
        {"plugin:echo|say|more", nullptr},
        {"take_opened ", "Command take_opened  not found"},
        {"nothing", "Command nothing not found"},
    };
    for (const auto& c : refusals) {
        auto r = f.call("main", c.cmd);
        if (!c.error) {
            EXPECT_EQ(r.kind, Reply::Kind::Json) << c.cmd;
            continue;
        }
        EXPECT_EQ(r.kind, Reply::Kind::Error) << c.cmd;
        EXPECT_EQ(r.error, c.error);
    }

    auto raw = f.fake->invoke_raw("main", "echo_raw", {1, 2, 3}).get();
    EXPECT_EQ(raw.kind, Reply::Kind::Bytes);
    EXPECT_EQ(raw.bytes, (Bytes{3, 2, 1}));
    EXPECT_EQ(f.fake->invoke("main", "header", Json::object(), {{"x-name", "a%20b.docx"}}).get().json, "a%20b.docx");
    EXPECT_EQ(f.call("main", "later").json, "from a worker");
}

TEST(App, WrongInvokeKeyGetsNoAnswer) {
    std::atomic<int> handled{0};
    FakeApp f([&](AppBuilder& b) {
        b.invoke_handler([&](App&, Invoke& inv) {
            ++handled;
            inv.responder.resolve(nullptr);
            return true;
        });
    });
    open_main(f);
    auto wrong = f.fake->invoke("main", "anything", Json::object(), {}, std::string("not-the-key"));
    auto missing = f.fake->invoke("main", "anything", Json::object(), {}, std::string());
    // The checks below wait zero milliseconds, so they would also pass if the calls had simply not
    // been processed yet; the sync comes first for that reason.
    f.fake->sync([] {});
    EXPECT_EQ(wrong.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(missing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(f.fake->dropped(), 2u);
    EXPECT_EQ(handled.load(), 0);
    // The same command gets an answer through call(), so the silence above is due to the key and
    // not to the handler.
    EXPECT_EQ(f.call("main", "anything").kind, Reply::Kind::Json);
    EXPECT_EQ(f.app->invoke_key().size(), 32u);
}

TEST(App, AccessCheckRunsBeforeRoutingAndRemotePagesAreRefusedByDefault) {
    FakeApp f([](AppBuilder& b) {
        b.plugin(std::make_unique<Echo>());
        // An empty Status lets the command through. The refusal text made here must reach the
        // caller unchanged, which shows that the check, not the plugin, gave the answer.
        b.access_check([](const InvokeRequest& r) -> Status {
            if (r.cmd.rfind("plugin:", 0) == 0 && r.window_label != "main") return fail("Command " + r.cmd + " not allowed by ACL");
            return {};
        });
    });
    open_main(f);
    open_main(f, "other");
    EXPECT_EQ(f.call("main", "plugin:echo|say").kind, Reply::Kind::Json);
    EXPECT_EQ(f.call("other", "plugin:echo|say").error, "Command plugin:echo|say not allowed by ACL");

    // No access check is set here. `plugin:app|version` is refused when the last argument is
    // false, though an ordinary call from `main` gets the version in the next test.
    FakeApp plain;
    open_main(plain);
    auto remote = plain.fake->invoke("main", "plugin:app|version", Json::object(), {}, std::nullopt, false).get();
    EXPECT_EQ(remote.error, "Command plugin:app|version not allowed by ACL");
}

TEST(App, WindowCommandsActOnTheCallingWindow) {
    FakeApp f;
    open_main(f);
    open_main(f, "doc-2");
    // The `label` in the body must not redirect the command: the title lands on doc-2, the caller,
    // and the title of `main` stays empty.
    EXPECT_EQ(f.call("doc-2", "plugin:window|set_title", {{"value", "제목"}, {"label", "main"}}).kind, Reply::Kind::Json);
    EXPECT_EQ(f.call("doc-2", "plugin:window|toggle_maximize").kind, Reply::Kind::Json);
    EXPECT_EQ(f.call("doc-2", "plugin:window|is_maximized").json, true);
    EXPECT_EQ(f.call("main", "plugin:window|is_maximized").json, false);
    f.call("doc-2", "plugin:window|minimize");
    f.call("doc-2", "plugin:window|start_dragging");
    auto doc = f.fake->window("doc-2");
    EXPECT_EQ(doc->title, "제목");
    EXPECT_TRUE(doc->minimized && doc->dragging);
    EXPECT_EQ(f.fake->window("main")->title, "");
    EXPECT_EQ(f.call("main", "plugin:app|version").json, "0.2.4");
    EXPECT_EQ(f.call("main", "plugin:window|set_size").error, "Command set_size not found");
    EXPECT_EQ(f.call("main", "plugin:event|listen", {{"event", "kova://opened"}}).kind, Reply::Kind::Json);
}

TEST(App, InitScriptsCarryKeyLabelAndWindowRecordInOrder) {
    FakeApp f([](AppBuilder& b) {
        AppConfig cfg;
        cfg.version = "0.2.4";
        cfg.global_scripts = {"/*updater*/"};
        b.config(cfg);
    });
    open_main(f);
    auto w = f.fake->window("main");
    // The order matters because Object.freeze stops later changes to the object's own properties.
    // The configured global script runs before the freeze and can still extend `__kovaHost`; the
    // window's own script runs after it and cannot.
    ASSERT_EQ(w->scripts.size(), 4u);
    EXPECT_NE(w->scripts[0].find(f.app->invoke_key()), std::string::npos);
    EXPECT_NE(w->scripts[0].find("\"label\":\"main\""), std::string::npos);
    EXPECT_EQ(w->scripts[1], "/*updater*/");
    EXPECT_EQ(w->scripts[2], "window.__kovaHost&&Object.freeze(window.__kovaHost);");
    EXPECT_EQ(w->scripts[3], "window.__KOVA_WIN__ = { solo: false };");
    WindowOptions again;
    again.label = "main";
    // A duplicate label comes back as an error value, not as an exception.
    auto refused = f.app->create_window(again);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "a window labelled main already exists");
}

TEST(App, EventsReachOnlyTheirTargets) {
    FakeApp f;
    open_main(f);
    open_main(f, "doc-1");
    f.app->emit_to("doc-1", "kova://opened", {{"n", 1}});
    f.app->emit("kova://update", {{"phase", "idle"}});
    // No window has this label, so nothing is delivered. That leaves one script for `main` (the
    // broadcast) and two for doc-1 (its own event, then the broadcast).
    f.app->emit_to("doc-9", "kova://opened", nullptr);
    f.fake->sync([] {});
    auto main = f.fake->window("main")->evaluated;
    auto doc = f.fake->window("doc-1")->evaluated;
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(doc.size(), 2u);
    // The leading `window.__kovaHost&&` makes the script do nothing in a page that lacks the
    // interface.
    EXPECT_EQ(doc[0], "window.__kovaHost&&window.__kovaHost.__emit(\"kova://opened\",\"doc-1\",{\"n\":1});");
    EXPECT_NE(main[0].find("\"kova://update\",\"*\""), std::string::npos);
}

TEST(App, CloseGuardAndExitWhenTheLastWindowGoes) {
    // These three are declared before `f` because its handlers hold references to them; locals are
    // destroyed in reverse order, so they outlive the application.
    std::atomic<bool> guard{true};
    std::vector<RunEventKind> seen;
    std::mutex mu;
    auto f = std::make_unique<FakeApp>(
        [&](AppBuilder& b) {
            b.on_window_event([&](App&, WindowEvent& e) {
                if (e.kind == WindowEventKind::CloseRequested && guard) e.prevent_close = true;
            });
        },
        [&](App&, RunEvent& e) {
            std::lock_guard l(mu);
            seen.push_back(e.kind);
        });
    open_main(*f);
    f->fake->user_close("main");
    // Lets the refused close be handled first; otherwise the window could still exist merely
    // because nothing had happened yet.
    f->fake->sync([] {});
    EXPECT_TRUE(f->app->has_window("main"));
    guard = false;
    f->fake->user_close("main");
    f->thread.join();  // the loop ends by itself
    // A std::thread can be joined only once, so the used handle is replaced by a trivial thread
    // that can be joined again at teardown.
    f->thread = std::thread([] {});
    std::lock_guard l(mu);
    // Exactly three events: the close that was prevented must not have raised an ExitRequested of
    // its own.
    EXPECT_EQ(seen, (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested, RunEventKind::Exit}));
}

TEST(App, AssetsAreServedOffTheMainThread) {
    FakeApp f;
    auto served = f.fake->request_asset("/nothing").get();
    ASSERT_TRUE(served);
    // An unknown path falls back to the index page, and the policy then carries the hash source
    // belonging to that page's key.
    EXPECT_EQ(served->served_key, "/index.html");
    EXPECT_NE(served->csp->find("'sha256-/index.html'"), std::string::npos);
}

TEST(App, WorkForTheMainThreadAfterTheLoopEndedFailsInsteadOfHanging) {
    auto f = std::make_unique<FakeApp>();
    open_main(*f);
    f->app->exit(0);
    f->thread.join();
    f->thread = std::thread([] {});
    // The future stores whatever has_window() throws, and get() rethrows it on the test thread.
    // The loop has already been joined, so nothing is left to run work posted to it.
    auto waiter = std::async(std::launch::async, [&] { return f->app->has_window("main"); });
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_THROW(waiter.get(), std::future_error);
}
