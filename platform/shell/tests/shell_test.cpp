/*
 * Checks the shell layer through its recorded state: the executable path and process identity
 * first, then a window store taken through a successful write, a refused write and a refused
 * commit. The refusals are switched on midway, so one store shows what survives them.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>

#include "shell.hpp"

using namespace kova::shell;

TEST(Shell, ExecutablePathAndProcessIdentity) {
    std::string exe = current_exe_path();
    EXPECT_EQ(exe, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(std::filesystem::path(exe).filename(), "kova_shell_tests");

    ASSERT_TRUE(set_process_app_id("com.veltrima.suite").ok());
    EXPECT_STREQ(g_get_prgname(), "com.veltrima.suite");  // GTK names window classes after it
    EXPECT_EQ(recorded::process_app_id(), "com.veltrima.suite");
}

TEST(Shell, WindowStoresRecordWhatWasSetUntilARefusal) {
    recorded::reset();
    {
        auto opened = open_window_store("doc-1");
        ASSERT_TRUE(opened);
        // Owning the store inside this block releases it at the closing brace, which the zero
        // count afterwards depends on.
        std::unique_ptr<WindowPropertyStore> store = std::move(*opened);
        EXPECT_EQ(recorded::open_stores(), 1u);
        EXPECT_TRUE(store->set(WindowProperty::RelaunchCommand, "\"/opt/kova suite\" --app pdf").ok());
        recorded::fail_property(WindowProperty::RelaunchIcon);
        auto refused = store->set(WindowProperty::RelaunchIcon, "x");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, "Access is denied. (0x80070005)");
        recorded::fail_commit(true);
        EXPECT_FALSE(store->commit().ok());
    }
    EXPECT_EQ(recorded::open_stores(), 0u);
    auto props = recorded::window("doc-1");
    // Counted before the lookup below, since operator[] would insert a missing key.
    EXPECT_EQ(props.size(), 1u);
    EXPECT_EQ(props[WindowProperty::RelaunchCommand], "\"/opt/kova suite\" --app pdf");
    EXPECT_EQ(recorded::commits("doc-1"), 0u);

    recorded::reset();
    recorded::fail_store(true);
    EXPECT_FALSE(open_window_store("main"));
}
