#include <gtest/gtest.h>

#include <future>

#include "update_app.hpp"

namespace kova::update::test {
namespace {

using updater::rig::Answer;
using updater::rig::Framing;

const std::string kInstaller(1000, 'x');

TEST(UpdateCheckParts, FirstDelay) {
    struct Case {
        const char* value;
        uint64_t secs;
    } cases[] = {{"+5", 5}, {"0", 0}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 20}, {" 5", 20},
                 {"5 ", 20}, {"-1", 20}, {"+", 20}, {"-", 20}, {"", 20}, {"1e3", 20}, {nullptr, 20}};
    for (const auto& c : cases) EXPECT_EQ(first_delay(c.value), c.secs) << (c.value ? c.value : "(unset)");
}

TEST(UpdateCheckParts, BaseAndChannel) {
    EnvGuard guard;
    struct Case {
        const char* env;
        const char* endpoint;
    } cases[] = {{"https://u.example/", "https://u.example/stable/latest.json"},
                 {"https://u.example///", "https://u.example/stable/latest.json"},
                 {"", "/stable/latest.json"},
                 {"///", "/stable/latest.json"},
                 {"\xff\xfe", "https://update.veltrima.com/kova-suite/stable/latest.json"}};
    for (const auto& c : cases) {
        set_update_base_override(c.env);
        EXPECT_EQ(update_endpoint(update_base(), "stable"), c.endpoint) << c.env;
    }
    set_update_base_override(nullptr);
    EXPECT_EQ(update_base(), kBuiltInBase);
    for (const char* other : {"Preview", " preview", "beta", ""}) EXPECT_EQ(update_channel({true, other}), "stable") << other;
    EXPECT_EQ(update_channel({true, "preview"}), "preview");
}

TEST(UpdateCheckParts, ProgressSteps) {
    ProgressSteps tenths;
    std::vector<double> seen;
    for (int i = 0; i < 100; ++i)
        if (auto p = tenths.add(10, 1000)) seen.push_back(*p);
    std::vector<double> want;
    for (int p = 5; p <= 100; p += 5) want.push_back(p);
    EXPECT_EQ(seen, want);

    ProgressSteps rounding;
    EXPECT_EQ(rounding.add(29, 100), 28.0);  // 0.29 * 100 is just under 29
    ProgressSteps small;
    EXPECT_EQ(small.add(4, 100), std::nullopt);
    EXPECT_EQ(small.add(3, 100), 7.0);
    ProgressSteps unknown;
    EXPECT_EQ(unknown.add(500, std::nullopt), std::nullopt);
}

TEST(UpdateCheck, NoNewerReleaseEndsLatest) {
    UpdateEnv env;
    UpdateApp u(env);
    env.server.route("/stable/latest.json", Answer{204, ""});
    auto got = u.call("update_check");
    ASSERT_EQ(got.kind, Reply::Kind::Json) << got.error;
    EXPECT_EQ(got.json["phase"], "latest");
    EXPECT_TRUE(got.json["checked_at"].is_number_unsigned());
    env.announce("0.2.4", kInstaller);
    EXPECT_EQ(u.call("update_check").json["phase"], "latest");
    env.announce("0.1.0", kInstaller);
    EXPECT_EQ(u.call("update_check").json["phase"], "latest");
    EXPECT_EQ(u.phases(), (std::vector<std::string>{"checking", "latest", "checking", "latest", "checking", "latest"}));
    EXPECT_EQ(env.server.hits("/installer"), 0);
}

TEST(UpdateCheck, ANewerReleaseIsDownloadedWithProgressAndWaits) {
    UpdateEnv env;
    UpdateApp u(env);
    env.announce("0.3.0", kInstaller);
    env.server.route("/installer", Answer{200, kInstaller, Framing::Length, 50, std::chrono::milliseconds(3)});
    auto got = u.call("update_check");
    ASSERT_EQ(got.kind, Reply::Kind::Json) << got.error;
    auto events = u.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front()["phase"], "checking");
    EXPECT_EQ(events[1]["phase"], "downloading");
    EXPECT_EQ(events[1]["progress"], 0.0);
    EXPECT_EQ(events[1]["version"], "0.3.0");
    EXPECT_EQ(events[1]["notes"], "notes of 0.3.0");
    double last = 0;
    for (size_t i = 2; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["phase"], "downloading");
        double p = events[i]["progress"];
        EXPECT_GE(p - last, 5.0);
        EXPECT_EQ(p, std::floor(p));
        last = p;
    }
    EXPECT_GT(events.size(), 4u) << "no progress between 0 and 100";
    EXPECT_EQ(events.back()["phase"], "ready");
    EXPECT_EQ(events.back()["progress"], 100.0);
    EXPECT_EQ(events.back(), got.json);
    EXPECT_TRUE(u.has_pending());
    EXPECT_EQ(env.server.last_accept("/installer"), "application/octet-stream");
}

TEST(UpdateCheck, WithoutADeclaredLengthProgressJumps) {
    UpdateEnv env;
    UpdateApp u(env);
    env.announce("0.3.0", kInstaller);
    env.server.route("/installer", Answer{200, kInstaller, Framing::Chunked, 100, std::chrono::milliseconds(2)});
    ASSERT_EQ(u.call("update_check").kind, Reply::Kind::Json);
    auto events = u.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]["progress"], 0.0);
    EXPECT_EQ(events[2]["phase"], "ready");
    EXPECT_EQ(events[2]["progress"], 100.0);
}

TEST(UpdateCheck, FailuresEndInErrorWithTheirText) {
    struct Case {
        const char* name;
        std::function<void(UpdateEnv&)> arrange;
        std::string error;
    } cases[] = {
        {"installer 404", [](UpdateEnv& e) { e.announce("0.3.0", kInstaller); },
         "Download request failed with status: `404 Not Found`"},
        {"bad signature",
         [](UpdateEnv& e) {
             e.announce("0.3.0", kInstaller, e.key.sign(updater::rig::as_bytes(std::string("something else"))));
             e.server.route("/installer", Answer{200, kInstaller});
         },
         "The signature verification failed"},
        {"old installer announced as new",
         [](UpdateEnv& e) {
             e.announce("9.9.9", kInstaller, e.key.sign_release(updater::rig::as_bytes(kInstaller), "0.1.0", "installer"));
             e.server.route("/installer", Answer{200, kInstaller});
         },
         updater::kVersionMismatch},
        {"http base", [](UpdateEnv& e) { set_update_base_override("http://127.0.0.1:9"); },
         "The configured updater endpoint must use a secure protocol like `https`."},
        {"empty base", [](UpdateEnv& e) { set_update_base_override(""); },
         "/stable/latest.json: relative URL without a base"},
        {"manifest 500", [](UpdateEnv& e) { e.server.route("/stable/latest.json", Answer{500, "{}"}); },
         "Could not fetch a valid release JSON from the remote"},
        {"no url", [](UpdateEnv& e) { e.server.route("/stable/latest.json", Answer{200, R"({"version":"0.3.0"})"}); },
         "the `url` field was not set on the updater response"},
        {"bad pub_date",
         [](UpdateEnv& e) {
             e.server.route("/stable/latest.json",
                            Answer{200, R"({"version":"0.3.0","pub_date":"soon","url":"https://x","signature":"s"})"});
         },
         "invalid value for `pub_date`: soon"},
    };
    for (const auto& c : cases) {
        UpdateEnv env;
        c.arrange(env);
        UpdateApp u(env);
        auto got = u.call("update_check");
        ASSERT_EQ(got.kind, Reply::Kind::Error) << c.name;
        EXPECT_EQ(got.error, c.error) << c.name;
        auto s = status_snapshot(u.app());
        EXPECT_EQ(s.phase, "error") << c.name;
        EXPECT_EQ(s.error, c.error) << c.name;
        EXPECT_TRUE(s.checked_at) << c.name;
        EXPECT_FALSE(u.has_pending()) << c.name;
        EXPECT_FALSE(upd(u.app()).running.with([](bool& r) { return r; })) << c.name;
        // The next check clears the error as it starts.
        env.server.route("/stable/latest.json", Answer{204, ""});
        set_update_base_override(env.server.origin().c_str());
        u.call("update_check");
        auto phases = u.phases();
        EXPECT_EQ(u.events()[phases.size() - 2]["error"], nullptr) << c.name;
    }
}

TEST(UpdateCheck, PreviewOnlyWhenSpelledExactly) {
    struct Case {
        const char* channel;
        const char* path;
    } cases[] = {{"preview", "/preview/latest.json"}, {"Preview", "/stable/latest.json"}, {" preview", "/stable/latest.json"}};
    for (const auto& c : cases) {
        UpdateEnv env;
        env.write_settings(std::string(R"({"auto":true,"channel":")") + c.channel + "\"}");
        UpdateApp u(env);
        u.call("update_check");
        EXPECT_EQ(env.server.hits(c.path), 1) << c.channel;
    }
}

TEST(UpdateCheck, TheVersionAlreadyWaitingIsNotFetchedAgain) {
    UpdateEnv env;
    UpdateApp u(env);
    env.announce("0.3.0", kInstaller);
    env.server.route("/installer", Answer{200, kInstaller});
    auto first = u.call("update_check");
    ASSERT_EQ(first.json["phase"], "ready");
    auto again = u.call("update_check");
    EXPECT_EQ(again.json["phase"], "ready");
    EXPECT_EQ(again.json["checked_at"], first.json["checked_at"]);
    EXPECT_EQ(env.server.hits("/installer"), 1);

    // A newer one replaces it only once verified.
    env.announce("0.4.0", kInstaller, env.key.sign(updater::rig::as_bytes(std::string("other"))));
    EXPECT_EQ(u.call("update_check").kind, Reply::Kind::Error);
    auto kept = upd(u.app()).pending.with([](std::optional<Pending>& p) { return p->release.version; });
    EXPECT_EQ(kept, "0.3.0");
}

TEST(UpdateCheck, ACheckDuringADownloadMakesNoSecondRequest) {
    UpdateEnv env;
    UpdateApp u(env);
    env.announce("0.3.0", kInstaller);
    auto gate = std::make_shared<updater::rig::Gate>();
    env.server.route("/installer", Answer{200, kInstaller, Framing::Length, 0, {}, gate});
    auto first = u.fake().fake->invoke("main", "update_check", Json::object());
    ASSERT_TRUE(eventually([&] { return status_snapshot(u.app()).phase == "downloading"; }));
    auto second = u.call("update_check");
    ASSERT_EQ(second.kind, Reply::Kind::Json);
    EXPECT_EQ(second.json["phase"], "downloading");
    gate->open();
    auto done = first.get();
    EXPECT_EQ(done.json["phase"], "ready");
    EXPECT_EQ(env.server.hits("/stable/latest.json"), 1);
    EXPECT_EQ(env.server.hits("/installer"), 1);
}

TEST(UpdateBackground, ChecksOnlyWhenAutoIsOn) {
    for (bool automatic : {true, false}) {
        UpdateEnv env;
        ::setenv("KOVA_UPDATE_FIRST_SECS", "0", 1);
        env.write_settings(automatic ? R"({"auto":true,"channel":"stable"})" : R"({"auto":false,"channel":"stable"})");
        env.server.route("/stable/latest.json", Answer{204, ""});
        UpdateApp u(env);
        if (automatic) {
            EXPECT_TRUE(eventually([&] { return status_snapshot(u.app()).phase == "latest"; }));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(env.server.hits("/stable/latest.json"), 0);
            EXPECT_EQ(u.call("update_check").json["phase"], "latest");  // the command still checks
        }
    }
}

}  // namespace
}  // namespace kova::update::test
