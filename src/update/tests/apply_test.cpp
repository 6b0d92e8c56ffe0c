#include <gtest/gtest.h>

#include "update_app.hpp"

namespace kova::update::test {
namespace {

std::string kInstaller() { return std::string(1000, 'x'); }

using updater::rig::Answer;

void set_dirty(fw::App& app, const std::string& label, bool dirty) {
    docwin::wins(app).windows.with([&](docwin::WindowTable& t) { t[label].dirty = dirty; });
}

// An installer that writes its arguments, one a line, to `record`.
std::string recording_installer(const fs::path& record) {
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\nmv '" + record.string() +
           ".part' '" + record.string() + "'\n";
}

std::vector<fs::path> handed_over(const fs::path& tmp) {
    std::vector<fs::path> out;
    for (const auto& d : fs::directory_iterator(tmp))
        if (d.path().filename().string().rfind("kova-suite-update-", 0) == 0)
            for (const auto& f : fs::directory_iterator(d.path())) out.push_back(f.path());
    return out;
}

TEST(UpdateApply, RefusalsComeInOrder) {
    UpdateEnv env;
    UpdateApp u(env);
    set_dirty(u.app(), "doc-1", true);
    EXPECT_EQ(u.call("update_apply").error, "dirty");  // even with nothing waiting
    set_dirty(u.app(), "doc-1", false);
    set_dirty(u.app(), "main", false);  // a window that never reported counts as clean
    EXPECT_EQ(u.call("update_apply").error, kNothingWaiting);

    env.announce("0.3.0", kInstaller());
    env.server.route("/installer", Answer{200, kInstaller()});
    ASSERT_EQ(u.call("update_check").json["phase"], "ready");
    set_dirty(u.app(), "main", true);
    EXPECT_EQ(u.call("update_apply").error, "dirty");
    EXPECT_TRUE(u.has_pending());  // a refusal for unsaved work keeps the update
}

TEST(UpdateApply, AFailedVerifyLeavesNothingWaiting) {
    UpdateEnv env;
    UpdateApp u(env);
    env.announce("0.3.0", kInstaller());
    env.server.route("/installer", Answer{200, kInstaller()});
    ASSERT_EQ(u.call("update_check").json["phase"], "ready");
    // The bytes in memory no longer match their signature.
    upd(u.app()).pending.with([](std::optional<Pending>& p) {
        p->bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'b', 'a', 'd'});
    });
    size_t events = u.events().size();
    EXPECT_EQ(u.call("update_apply").error, "The signature verification failed");
    EXPECT_FALSE(u.has_pending());
    EXPECT_EQ(status_snapshot(u.app()).phase, "ready");
    EXPECT_EQ(u.events().size(), events);  // no status change, no event
    EXPECT_EQ(u.call("update_apply").error, kNothingWaiting);
    u.stop();
    EXPECT_TRUE(handed_over(env.dir.path / "tmp").empty());  // nothing left for the exit either
}

TEST(UpdateExit, HandsTheWaitingInstallerOver) {
    UpdateEnv env;
    fs::path record = env.dir.path / "args";
    std::string installer = recording_installer(record);
    {
        UpdateApp u(env);
        env.announce("1.2.3", installer);
        env.server.route("/installer", Answer{200, installer});
        ASSERT_EQ(u.call("update_check").json["phase"], "ready");
        u.stop();
    }
    auto files = handed_over(env.dir.path / "tmp");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "KOVA-Suite_1.2.3_setup.exe");
    EXPECT_EQ((fs::status(files[0].parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);
    ASSERT_TRUE(eventually([&] { return fs::exists(record); }));
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(args, "/P\n/UPDATE\n");
}

TEST(UpdateExit, NothingHappensWithAutoOffOrNothingWaiting) {
    for (bool waiting : {true, false}) {
        UpdateEnv env;
        fs::path record = env.dir.path / "args";
        std::string installer = recording_installer(record);
        {
            UpdateApp u(env);
            if (waiting) {
                env.announce("1.2.3", installer);
                env.server.route("/installer", Answer{200, installer});
                ASSERT_EQ(u.call("update_check").json["phase"], "ready");
                // Only the file counts at exit, whatever the status says.
                env.write_settings(R"({"auto":false,"channel":"stable"})");
            }
            u.stop();
        }
        EXPECT_TRUE(fs::is_empty(env.dir.path / "tmp")) << waiting;
        EXPECT_FALSE(fs::exists(record));
    }
}

}  // namespace
}  // namespace kova::update::test
