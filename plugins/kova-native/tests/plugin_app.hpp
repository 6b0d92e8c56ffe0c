#pragma once
// The plugin in an App over the fake backend, with scripted dialogs and a recording shell, over a
// throw-away tree whose app temp folder exists.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_app.hpp"
#include "fakes.hpp"
#include "lib/kova_native.hpp"
#include "temp_tree.hpp"

namespace kova::native::test {

class PluginApp : public ::testing::Test {
protected:
    PluginApp() {
        tree.dir("data/com.veltrima.suite");
        NativeOptions options;
        options.dialogs = dialogs;
        options.shell = shell;
        app = std::make_unique<fw::test::FakeApp>([&](fw::AppBuilder& b) { b.plugin(make_kova_native_plugin(options)); });
    }

    fw::Reply call(const std::string& command, Json payload) {
        return app->call("main", "plugin:kova-native|" + command, Json{{"payload", std::move(payload)}});
    }
    std::future<fw::Reply> send(const std::string& command, Json payload) {
        return app->fake->invoke("main", "plugin:kova-native|" + command, Json{{"payload", std::move(payload)}});
    }
    Allowed& allowed() { return app->app->state<Allowed>(); }
    // A saved document as the host's write_temp leaves it: a new file inside the app temp folder.
    std::string source(const std::string& content) { return tree.file("data/com.veltrima.suite/tmp/src-" + std::to_string(++sources_), content); }

    test::TempTree tree;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::unique_ptr<fw::test::FakeApp> app;

private:
    int sources_ = 0;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void expect_error(const fw::Reply& r, const std::string& text, const std::string& what = "") {
    EXPECT_EQ(r.kind, fw::Reply::Kind::Error) << what;
    EXPECT_EQ(r.error, text) << what;
}

inline void expect_empty_object(const fw::Reply& r, const std::string& what = "") {
    ASSERT_EQ(r.kind, fw::Reply::Kind::Json) << what << ": " << r.error;
    EXPECT_EQ(r.json, Json::object()) << what;
}

}  // namespace kova::native::test
