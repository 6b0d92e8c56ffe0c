// The real program in its two command-line modes, with HOME, the XDG folders and APPDATA in a temporary
// folder: its exit code, its standard error, the registry store and the launchers it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "launchers.hpp"
#include "installed_copy.hpp"
#include "registration.hpp"
#include "registry.hpp"
#include "scratch.hpp"

namespace fs = std::filesystem;
using namespace kova;

namespace {

// The code stays -1 when the program could not be started at all, which no real exit code can be.
struct Outcome {
    int code = -1;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the built program as a child process and then looks at what it left on disk.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before home is set, so TearDown has no folder to remove.
        if (!fs::exists(KOVA_SUITE_EXE)) GTEST_SKIP() << "the program is not built: " << KOVA_SUITE_EXE;
        // Links are resolved here, because the expected open command, key name and launcher text
        // are all built from this path.
        exe = fs::canonical(KOVA_SUITE_EXE);
        home = shellreg::test::scratch_dir("kova-shellreg-proc");
        // The folder must exist before launchers() counts in it, as the iterator throws on a
        // missing one. A failed registration is expected to leave it empty.
        fs::create_directories(programs());
    }
    void TearDown() override {
        if (!home.empty()) fs::remove_all(home);
    }

    // The child gets just the variables listed here and inherits none, so the user's own settings
    // cannot reach it. A non-empty deny names the registry key that is refused during this run.
    Outcome run(const std::string& mode, const std::string& deny = "") {
        std::vector<std::string> env_text = {
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_RUNTIME_DIR=" + home.string(),
            "APPDATA=" + (home / "appdata").string(),
            "PATH=/usr/bin:/bin",
        };
        if (!deny.empty()) env_text.push_back("KOVA_REGISTRY_DENY=" + deny);
        std::vector<std::string> argv_text{exe.string(), mode};
        std::vector<char*> envp, argv;
        // The arrays hold pointers into the strings above, so those vectors must not change from
        // here until the spawn. Both arrays need a closing null pointer.
        for (auto& e : env_text) envp.push_back(e.data());
        for (auto& a : argv_text) argv.push_back(a.data());
        envp.push_back(nullptr);
        argv.push_back(nullptr);
        fs::path err = home / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // O_TRUNC matters when a test runs the program twice: without it, the end of a longer
        // earlier message could remain behind the new one.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome o;
        if (rc != 0) return o;
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gets 128 plus the signal's number, for example 137 for signal
        // 9, so a crash is not mistaken for the expected exit code 1. The wait comes before the
        // file is read, so the error text is complete.
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.err = slurp(err);
        return o;
    }

    // The path follows the XDG_DATA_HOME given to the child. A new Hive is made for each call, so
    // that a check does not rest on one opened before the last run.
    registry::Hive hive() { return registry::Hive(home / "data" / "com.veltrima.suite" / "registry" / "current-user.json", true); }
    fs::path programs() const { return home / "appdata" / "Microsoft" / "Windows" / "Start Menu" / "Programs"; }
    size_t launchers() const { return static_cast<size_t>(std::distance(fs::directory_iterator(programs()), fs::directory_iterator())); }
    bool has(const std::string& key) { return hive().open(key).ok(); }

    fs::path exe, home;
};

}  // namespace

TEST_F(Program, RegistersAndUnregistersFromTheCommandLine) {
    Outcome o = run("--register");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(host::registration_is_fresh(hive(), host::open_command_for(exe.string())));
    // The count equals the 54 rows of the file-type table less the six whose other member is true:
    // txt, rtf, html, htm, csv and tsv.
    EXPECT_EQ(hive().open("Software\\VELTRIMA\\KOVA Suite\\Capabilities\\FileAssociations").value().value_names().value().size(), 48u);
    EXPECT_TRUE(has("Software\\Classes\\Applications\\" + exe.filename().string() + "\\SupportedTypes"));
    EXPECT_EQ(launchers(), 4u);
    EXPECT_EQ(slurp(programs() / "KOVA Spread.desktop"), shellreg::desktop_entry(exe.string(), "spread"));

    // The second run works on the same home, so it has to remove what the first one really wrote.
    o = run("--unregister");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(has("Software\\Classes\\KOVA.Suite.docx"));
    EXPECT_FALSE(has("Software\\VELTRIMA"));
    // The key is shared with other programs, so it must still open after the removal; just our
    // value in it is gone.
    EXPECT_FALSE(hive().open("Software\\RegisteredApplications").value().get("KOVA Suite"));
    EXPECT_EQ(launchers(), 0u);
}

TEST_F(Program, AFailedModeEndsWithOneAndTheErrorText) {
    // The refused key comes after the program identifiers and before the launchers. The
    // identifiers are therefore already written and stay, while no launcher is made.
    Outcome o = run("--register", "Software\\VELTRIMA\\KOVA Suite\\Capabilities");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "Access is denied. (os error 5)\n");
    EXPECT_TRUE(has("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command"));
    EXPECT_EQ(launchers(), 0u);

    // Uses what the failed registration left behind. With Software\Classes refused the removal
    // reports an error, and the open command is still in place afterwards.
    o = run("--unregister", "Software\\Classes");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "Access is denied. (os error 5)\n");
    EXPECT_TRUE(has("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command"));
}
