// The start as a process: exit codes, standard error and what stays in the registry, with HOME and the
// XDG folders pointed at a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "registration.hpp"
#include "registry.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace kova;

namespace {

// code stays -1 when the program could not be spawned, and a death by signal is 128 plus its
// number, so signal 11 gives 139. Neither meets a code the tests expect.
struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a program as a child whose home, settings and data all lie in one folder made for the test,
// then looks at the registry file the child left there. run() and hive() have to agree on that
// place: both build it from the data folder under home.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::path(::testing::TempDir()) / ("startup-proc-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    // Runs the program with a clean environment of its own; `extra` adds or replaces variables.
    Outcome run(const fs::path& exe, const std::vector<std::string>& args, std::map<std::string, std::string> extra = {}) {
        // Nothing of the test's own environment is passed on, so a variable set in the calling
        // shell cannot change a result.
        std::map<std::string, std::string> env = {
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"PATH", "/usr/bin:/bin"},
        };
        for (auto& [k, v] : extra) env[k] = v;
        std::vector<std::string> env_text, argv_text{exe.string()};
        for (auto& [k, v] : env) env_text.push_back(k + "=" + v);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        // These hold bare pointers into env_text and argv_text, so both must be complete first: a
        // later push_back could move the strings. The null at the end of each marks where the list
        // stops.
        std::vector<char*> envp, argv;
        for (auto& e : env_text) envp.push_back(e.data());
        for (auto& a : argv_text) argv.push_back(a.data());
        envp.push_back(nullptr);
        argv.push_back(nullptr);

        fs::path out = home / "stdout", err = home / "stderr";
        // Output goes to files, so the child cannot stall on a full pipe while the parent waits.
        // O_TRUNC keeps an earlier run in the same test out of the text.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome o;
        if (rc != 0) return o;
        int status = 0;
        waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = slurp(out);
        o.err = slurp(err);
        return o;
    }

    registry::Hive hive() { return registry::Hive(home / "data" / "com.veltrima.suite" / "registry" / "current-user.json", true); }
    std::optional<std::string> command() {
        auto key = hive().open("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command");
        if (!key) return std::nullopt;
        auto text = key->get("");
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    bool app_value() {
        auto key = hive().open("Software\\RegisteredApplications");
        return key && key->get("KOVA Suite").ok();
    }
    // Writes the two entries that command() and app_value() look for; exe is only text here and
    // need not exist. A failed ASSERT leaves this helper, not the test that called it.
    void register_as(const std::string& exe) {
        ASSERT_TRUE(hive().create("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command").value().set("", host::open_command_for(exe)).ok());
        ASSERT_TRUE(hive().create("Software\\RegisteredApplications").value().set("KOVA Suite", "x").ok());
    }

    fs::path home;
    // canonical gives an absolute path without links and throws when the driver is not there.
    const fs::path driver = fs::canonical(KOVA_STARTUP_DRIVER);
};

}  // namespace

TEST_F(ProcessTest, CommandLineModesAndTheirExitCodes) {
    const std::string denied = "Access is denied. (os error 5)\n";
    // Code 42 comes from the driver's own setup, so it marks a start that went past the
    // command-line modes. deny names a registry key the child is refused.
    struct Case {
        const char* what;
        bool registered_before;
        std::vector<std::string> args;
        const char* deny;
        int code;
        std::string err;
        bool registered_after;
    } cases[] = {
        {"register", false, {"--register"}, nullptr, 0, "", true},
        {"register wins over unregister", true, {"a.docx", "--unregister", "--register"}, nullptr, 0, "", true},
        {"register into a registry that cannot be written", false, {"--register"}, "Software\\Classes", 1, denied, false},
        {"unregister", true, {"--unregister"}, nullptr, 0, "", false},
        {"unregister with nothing registered", false, {"--unregister"}, nullptr, 0, "", false},
        {"unregister without access to the classes", true, {"--unregister"}, "Software\\Classes", 1, denied, true},
        {"--Register is a normal start", false, {"--Register"}, nullptr, 42, "", false},
        {"--register=1 is a normal start", false, {"--register=1"}, nullptr, 42, "", false},
        {"-register is a normal start", false, {"-register"}, nullptr, 42, "", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "data");
        if (c.registered_before) register_as("/somewhere/else");
        std::map<std::string, std::string> env;
        if (c.deny) env["KOVA_REGISTRY_DENY"] = c.deny;
        Outcome o = run(driver, c.args, env);
        EXPECT_EQ(o.code, c.code) << c.what << "\n" << o.err;
        EXPECT_EQ(o.err, c.err) << c.what;
        EXPECT_EQ(o.out.find("[driver] normal start") != std::string::npos, c.code == 42) << c.what;
        EXPECT_EQ(command().has_value(), c.registered_after) << c.what;
        EXPECT_EQ(app_value(), c.registered_after) << c.what;
        // Where the case began empty the child wrote the command itself, so it has to name the
        // driver's path.
        if (c.registered_after && !c.registered_before) {
            EXPECT_EQ(command(), host::open_command_for(driver.string())) << c.what;
        }
    }
    // What the removal cannot reach is left; the rest goes and the mode still succeeds.
    fs::remove_all(home / "data");
    register_as(driver.string());
    // Refusal on the classes key ends with 1 in the table above; refusal on this key does not.
    Outcome o = run(driver, {"--unregister"}, {{"KOVA_REGISTRY_DENY", "Software\\RegisteredApplications"}});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_FALSE(command());
}

TEST_F(ProcessTest, AStartThatCannotCompleteEndsWith101) {
    // Each variable breaks one part: the first makes make_backend fail, the second leaves the
    // context without assets. Both stop the start before the driver's setup, which would have
    // ended it with 42.
    Outcome o = run(driver, {}, {{"KOVA_DRIVER_NO_DISPLAY", "1"}});
    EXPECT_EQ(o.code, 101);
    EXPECT_EQ(o.err, "KOVA Suite 앱을 시작하지 못했습니다: no display: GTK could not be initialised\n");
    o = run(driver, {}, {{"KOVA_DRIVER_NO_ASSETS", "1"}});
    EXPECT_EQ(o.code, 101);
    EXPECT_EQ(o.err, "KOVA Suite 앱을 시작하지 못했습니다: no asset provider\n");
}

TEST_F(ProcessTest, OnlyAnInstalledCopyWithAStaleRegistrationRegistersAgain) {
    fs::path installed = home / "installed" / "kova-suite", portable = home / "portable" / "kova-suite";
    for (const fs::path& exe : {installed, portable}) {
        fs::create_directories(exe.parent_path());
        fs::copy_file(driver, exe);
    }
    // The marker is looked for beside the program, so the driver is copied into two folders and
    // only this one gets it. An empty file is enough.
    std::ofstream(installed.parent_path() / "uninstall.exe") << "";
    struct Case {
        const char* what;
        fs::path exe;
        std::optional<std::string> registered_as;
        bool again;
    } cases[] = {
        {"installed, moved since it registered", installed, "/old/place/kova-suite", true},
        {"installed, never registered", installed, std::nullopt, true},
        {"installed, registered here", installed, installed.string(), false},
        {"portable, registered elsewhere", portable, "/old/place/kova-suite", false},
        {"portable, never registered", portable, std::nullopt, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "data");
        if (c.registered_as) register_as(*c.registered_as);
        std::map<std::string, std::string> env;
        // Re-registration runs in the background, so the driver is told to wait for it before it
        // exits. Where none is due the wait would only run out, after 1000 rounds of 10 ms or
        // about ten seconds.
        if (c.again) env["KOVA_DRIVER_WAIT_REREG"] = "1";
        Outcome o = run(c.exe, {}, env);
        EXPECT_EQ(o.code, 42) << c.what << "\n" << o.err;
        std::string expected = c.again ? "started 1, finished 1" : "started 0, finished 0";
        EXPECT_NE(o.out.find(expected), std::string::npos) << c.what << ": " << o.out;
        // Without a re-registration the registry has to stay as it was: the portable copy leaves
        // /old/place/kova-suite in the command, and an empty registry stays empty.
        std::optional<std::string> want = c.again ? host::open_command_for(c.exe.string())
                                                  : (c.registered_as ? std::optional(host::open_command_for(*c.registered_as)) : std::nullopt);
        EXPECT_EQ(command(), want) << c.what;
    }
}
