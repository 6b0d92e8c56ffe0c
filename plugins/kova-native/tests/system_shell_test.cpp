// The desktop's own shell: programs start from an argument vector without a shell, and the file manager
// is asked over the session bus (a private bus with a stand-in file manager, under dbus-run-session).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "desktop/system_shell.hpp"
#include "temp_tree.hpp"

using namespace kova::native;
namespace fs = std::filesystem;

namespace {

// A started program does its work in its own time, so its result is polled for: 100 tries 50 ms
// apart, about 5 seconds at most, returning as soon as the path exists.
bool appears(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SystemShell, ProgramsGetTheirArgumentsAsGivenAndNoShell) {
    test::TempTree tree;
    auto shell = make_system_shell();
    // A shell would run the substitution in the working folder, which the child shares.
    auto cwd = fs::current_path();
    fs::current_path(tree.root);
    // One file name with spaces, a semicolon and both forms of command substitution. Only if it
    // arrives as a single untouched argument does touch create exactly this file.
    std::string odd = tree.root + "/$(touch pwned); a b;`touch pwned2`";
    auto started = shell->launch({"touch", odd});
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the tree goes away.
    fs::current_path(cwd);
    EXPECT_TRUE(started.ok());
    EXPECT_TRUE(appears(odd));
    // A shell runs substitutions before the command itself. Looking for their traces only after
    // the odd file has appeared means that they are not missed by looking too early.
    EXPECT_FALSE(fs::exists(tree.root + "/pwned"));
    EXPECT_FALSE(fs::exists(tree.root + "/pwned2"));
    // A missing program has to come back as an error from launch itself, since a caller cannot see
    // a child that failed later. An empty vector names no program and is rejected with EINVAL.
    EXPECT_EQ(shell->launch({"kova-no-such-program"}).error().code, ENOENT);
    EXPECT_EQ(shell->launch({}).error().code, EINVAL);
}

TEST(SystemShell, NoSessionBusMeansNoQuestionAndNoBusStarted) {
    std::string address = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    // Both variables matter: without a bus address GIO also looks for a socket in the runtime
    // folder, so that is pointed at a path that does not exist. The old values are copied first,
    // as changing the environment may invalidate the returned pointers.
    std::string runtime = g_getenv("XDG_RUNTIME_DIR") ? g_getenv("XDG_RUNTIME_DIR") : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    auto failed = make_system_shell()->show_item("/tmp");
    // Put back before the expectation, so later tests find their bus again whatever the outcome.
    // An empty copy means that there was nothing to restore.
    if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(failed.error().message, "no session bus");
}

// org.freedesktop.FileManager1 on its own connection and main loop, recording every ShowItems call.
class StandInFileManager {
public:
    StandInFileManager() {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mu_);
        // Waits for the serving thread to finish its setup. The condition is tested under the
        // lock, so a notification sent before the wait begins is not lost. After this loop_ is
        // set, which the destructor relies on.
        cv_.wait(lock, [&] { return ready_; });
    }
    ~StandInFileManager() {
        g_main_loop_quit(loop_);
        // The thread uses this object's members until serve returns, so they must outlive it;
        // destroying a joinable std::thread would also end the process.
        thread_.join();
    }
    // Needs no lock: the value is written before ready_, and the constructor does not return until
    // it has seen ready_ under the mutex.
    bool owned() const { return owned_; }
    std::vector<std::pair<std::vector<std::string>, std::string>> calls() {
        std::lock_guard lock(mu_);
        return calls_;
    }

private:
    void serve() {
        GMainContext* context = g_main_context_new();
        // GDBus delivers method calls to the context that is the thread's default when the object
        // is registered. This must therefore come before the registration, or the calls would not
        // reach the loop run below.
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer self) {
                // A lambda without captures can serve as a C callback but cannot hold the object,
                // so that arrives through the user data given at registration.
                auto* fm = static_cast<StandInFileManager*>(self);
                GVariantIter* iter = nullptr;
                const gchar* startup = nullptr;
                // The array comes out as an iterator that has to be freed here. The strings are
                // borrowed from params, so they are copied before the handler returns.
                g_variant_get(params, "(as&s)", &iter, &startup);
                std::vector<std::string> uris;
                const gchar* uri = nullptr;
                while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
                g_variant_iter_free(iter);
                {
                    // Recorded before the reply is sent, so a caller that waits for the reply
                    // finds its call in the list. The lock is needed because the test reads from
                    // another thread.
                    std::lock_guard lock(fm->mu_);
                    fm->calls_.emplace_back(uris, startup);
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        if (bus) {
            // The object is registered before the name is requested, so whoever finds the name
            // also finds the object behind it. Calls that arrive early wait in the context until
            // the loop runs.
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // A missing reply or another result leaves this false, and the test stops there
                // instead of asking some other file manager.
                owned_ = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard lock(mu_);
            // Set even when the bus could not be reached, or the constructor would wait for ever;
            // owned() then tells the two outcomes apart.
            ready_ = true;
        }
        cv_.notify_all();
        g_main_loop_run(loop_);
        if (bus) {
            // Closing the connection makes the bus release the name. It is done synchronously on
            // this thread, so after the destructor's join the name is already free, which the last
            // part of the test needs.
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        // The context must be popped on the thread that pushed it, and before the last reference
        // is dropped.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    // Guards ready_ and calls_, which both threads use.
    std::mutex mu_;
    std::condition_variable cv_;
    bool ready_ = false, owned_ = false;
    std::vector<std::pair<std::vector<std::string>, std::string>> calls_;
};

TEST(SystemShell, TheFileManagerIsAskedToShowTheItem) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    auto shell = make_system_shell();
    {
        StandInFileManager fm;
        ASSERT_TRUE(fm.owned());
        EXPECT_TRUE(shell->show_item("/tmp/a b/보고서.docx").ok());
        auto calls = fm.calls();
        // Stops the test here if the count is wrong, since the next lines index into the vector.
        ASSERT_EQ(calls.size(), 1u);
        // The path is sent as a file URI: slashes stay, the space becomes %20, and the three
        // Korean letters become nine escaped UTF-8 bytes.
        EXPECT_EQ(calls[0].first, std::vector<std::string>{"file:///tmp/a%20b/%EB%B3%B4%EA%B3%A0%EC%84%9C.docx"});
        EXPECT_EQ(calls[0].second, "");
    }
    // Nobody owns the name any more: the failure comes back for the caller to fall back on.
    auto failed = shell->show_item("/tmp");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("FileManager1"), std::string::npos) << failed.error().message;
}

}  // namespace
