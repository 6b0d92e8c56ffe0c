#include <gtest/gtest.h>
#include <sys/stat.h>

#include "update_app.hpp"

namespace kova::update::test {
namespace {

TEST(UpdateSettings, StrictReadWithDefaultsAsAWhole) {
    const Settings defaults{true, "stable"};
    struct Case {
        std::string text;
        Settings want;
    } cases[] = {
        {R"({"auto":false,"channel":"preview"})", {false, "preview"}},
        {" \t\r\n{\"channel\":\"preview\",\"auto\":false}\n ", {false, "preview"}},
        {R"({"auto":false,"channel":"preview","more":[1,2]})", {false, "preview"}},
        {R"({"auto":false,"channel":"beta"})", {false, "beta"}},  // kept as read
        {R"({"auto":false})", defaults},
        {R"({"channel":"preview"})", defaults},
        {R"({"auto":"false","channel":"preview"})", defaults},
        {R"({"auto":false,"channel":1})", defaults},
        {"", defaults},
        {"   ", defaults},
        {"\xEF\xBB\xBF{\"auto\":false,\"channel\":\"preview\"}", defaults},
        {R"({"auto":false,"channel":"preview"} x)", defaults},
        {R"({"auto":false,"auto":false,"channel":"preview"})", defaults},
        {R"({"auto":false,"channel":"preview","channel":"preview"})", defaults},
        {R"([{"auto":false,"channel":"preview"}])", defaults},
        {"\f{\"auto\":false,\"channel\":\"preview\"}", defaults},
        // A NUL is no white space: text after the value, like any other.
        {std::string(R"({"auto":false,"channel":"preview"})") + '\0', defaults},
        {std::string(R"({"auto":false,"channel":"preview"})") + '\0' + "garbage", defaults},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_settings(c.text), c.want) << c.text;
}

TEST(UpdateStatus, TextKeepsKeyOrderAndNumberForms) {
    UpdStatus s;
    s.current = "0.2.4";
    s.phase = "idle";
    s.channel = "stable";
    EXPECT_EQ(status_text(s),
              R"({"current":"0.2.4","phase":"idle","version":null,"notes":null,"progress":null,"error":null,"checked_at":null,"auto":false,"channel":"stable"})");
    s.progress = 100.0;
    s.checked_at = 1765000000;
    s.notes = "a \"quoted\"\nline";
    EXPECT_EQ(status_text(s),
              R"({"current":"0.2.4","phase":"idle","version":null,"notes":"a \"quoted\"\nline","progress":100.0,"error":null,"checked_at":1765000000,"auto":false,"channel":"stable"})");
    s.progress = 0.0;
    EXPECT_NE(status_text(s).find(R"("progress":0.0,)"), std::string::npos);
    s.progress = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(status_json(s)["progress"].is_null());
}

TEST(UpdateStatus, PagesReceiveTheKeysInRecordOrder) {
    UpdateEnv env;
    UpdateApp u(env);
    const std::string want =
        R"({"current":"0.2.4","phase":"idle","version":null,"notes":null,"progress":null,"error":null,"checked_at":null,"auto":false,"channel":"preview"})";
    Reply answer = u.call("update_settings", {{"auto", false}, {"channel", "preview"}});
    ASSERT_EQ(answer.kind, Reply::Kind::Json) << answer.error;
    EXPECT_EQ(answer.json_text, want);  // what the page's request gets, byte for byte
    EXPECT_EQ(u.call("update_status").json_text, want);
    u.fake().fake->sync([] {});
    const std::vector<std::string> scripts = u.fake().fake->window("main")->evaluated;
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(scripts.back().find(want), std::string::npos) << scripts.back();  // the "kova://update" event
}

TEST(UpdateStatus, StartsIdleWithTheSettingsRead) {
    UpdateEnv env;
    env.write_settings(R"({"auto":false,"channel":"beta"})");
    UpdateApp u(env);
    auto got = u.call("update_status");
    ASSERT_EQ(got.kind, Reply::Kind::Json);
    EXPECT_EQ(got.json, Json::parse(R"({"current":"0.2.4","phase":"idle","version":null,"notes":null,"progress":null,
        "error":null,"checked_at":null,"auto":false,"channel":"beta"})"));
    EXPECT_TRUE(u.events().empty());  // the first status went out before any window existed
}

TEST(UpdateStatus, PhaseOperationsTouchOnlyTheirFields) {
    UpdateEnv env;
    UpdateApp u(env);
    change_status(u.app(), [](UpdStatus& s) { s.error = "left over"; });
    set_phase_downloading(u.app(), "1.0.0", std::nullopt);
    auto s = status_snapshot(u.app());
    EXPECT_EQ(status_text(s).find(R"("phase":"downloading","version":"1.0.0","notes":null,"progress":0.0,"error":"left over")"),
              std::string(R"({"current":"0.2.4",)").size());
    change_status(u.app(), [](UpdStatus& x) { x.progress = 55.0; });
    set_phase_latest(u.app());
    s = status_snapshot(u.app());
    EXPECT_EQ(s.phase, "latest");
    EXPECT_EQ(s.version, "1.0.0");
    EXPECT_EQ(s.progress, 55.0);
    EXPECT_TRUE(s.checked_at && *s.checked_at >= now_seconds() - 5);
    set_phase_ready(u.app());
    EXPECT_EQ(u.phases(), (std::vector<std::string>{"idle", "downloading", "downloading", "latest", "ready"}));
}

TEST(UpdateSettingsCommand, WritesFileAndStatusTogether) {
    UpdateEnv env;
    UpdateApp u(env);
    struct Case {
        bool automatic;
        const char* channel;
        const char* file;
    } cases[] = {
        {false, "preview", R"({"auto":false,"channel":"preview"})"},
        {true, "Preview", R"({"auto":true,"channel":"stable"})"},
        {false, "", R"({"auto":false,"channel":"stable"})"},
    };
    size_t before = u.events().size();
    for (const auto& c : cases) {
        auto got = u.call("update_settings", {{"auto", c.automatic}, {"channel", c.channel}});
        ASSERT_EQ(got.kind, Reply::Kind::Json) << got.error;
        std::ifstream in(env.settings_file(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, c.file);
        Settings want = parse_settings(c.file);
        EXPECT_EQ(got.json["auto"], want.automatic);
        EXPECT_EQ(got.json["channel"], want.channel);
        auto events = u.events();
        ASSERT_EQ(events.size(), ++before);  // exactly one event per change
        EXPECT_EQ(events.back(), got.json);
    }
    // Argument faults are the dispatcher's and change nothing.
    EXPECT_EQ(u.call("update_settings", {{"auto", "no"}, {"channel", "stable"}}).kind, Reply::Kind::Error);
    EXPECT_EQ(u.events().size(), before);
}

TEST(UpdateSettingsCommand, AFailedWriteChangesNothing) {
    UpdateEnv env;
    fs::create_directories(env.settings_file());  // a folder where the file should be
    UpdateApp u(env);
    auto got = u.call("update_settings", {{"auto", false}, {"channel", "preview"}});
    ASSERT_EQ(got.kind, Reply::Kind::Error);
    EXPECT_EQ(got.error, "Is a directory");
    auto s = status_snapshot(u.app());
    EXPECT_TRUE(s.automatic);
    EXPECT_EQ(s.channel, "stable");
    EXPECT_TRUE(u.events().empty());
}

}  // namespace
}  // namespace kova::update::test
