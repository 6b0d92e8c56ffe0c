/*
 * Runs the start-up inside the test process: the argument readers and the installed-copy and
 * freshness checks by themselves, then run_host with its parts swapped for fakes. fake_parts
 * builds the common set, and a test replaces or adds what it needs before it hands the parts over.
 * The fakes write into one shared trace, so a single comparison shows which steps ran and in what
 * order. The shell's records belong to the whole process, so the tests that read them reset them
 * first.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "fake/fake_backend.hpp"
#include "fake_app.hpp"
#include "installed_copy.hpp"
#include "shell.hpp"
#include "startup.hpp"
#include "wins.hpp"

using namespace kova;
using namespace kova::host;
namespace fs = std::filesystem;

namespace {

// Empties the folder when a name is used again, so a loop can call it once for each case and start
// clean.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("startup-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(Startup, ModeByExactArgument) {
    // Only the whole argument counts, with its case: no trimming, no =value. --register wins
    // wherever it stands, and a list without even a program path is a normal start.
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
    } cases[] = {
        {{"kova", "--register"}, StartMode::Register},
        {{"kova", "--unregister"}, StartMode::Unregister},
        {{"kova", "--unregister", "a.docx", "--register"}, StartMode::Register},
        {{"--register"}, StartMode::Register},  // the program path counts too
        {{"kova", "--Register"}, StartMode::Normal},
        {{"kova", "--register=1"}, StartMode::Normal},
        {{"kova", "-register"}, StartMode::Normal},
        {{"kova", " --register"}, StartMode::Normal},
        {{"kova", "--UNREGISTER"}, StartMode::Normal},
        {{"kova"}, StartMode::Normal},
        {{}, StartMode::Normal},
    };
    for (const auto& c : cases) EXPECT_EQ(start_mode(c.args), c.mode) << testing::PrintToString(c.args);
}

TEST(Startup, ProductFromTheFirstAppArgument) {
    // The argument after the first --app is taken as it is, even when it is another --app; a later
    // pair is not looked at. With nothing after it there is no product.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> product;
    } cases[] = {
        {{"kova", "--app", "writer", "a.docx"}, "writer"},
        {{"kova", "--app", "spread", "--app", "pdf"}, "spread"},
        {{"kova", "a.docx", "--app"}, std::nullopt},
        {{"kova", "--app", "--app", "pdf"}, "--app"},
        {{"kova", "--APP", "pdf"}, std::nullopt},
        {{"kova"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(app_product(c.args), c.product) << testing::PrintToString(c.args);
}

TEST(Startup, AnUninstallerBesideTheProgramMarksAnInstalledCopy) {
    fs::path dir = fresh_dir("installed");
    fs::create_directories(dir / "file" / "x");
    std::ofstream(dir / "file" / "uninstall.exe") << "";
    fs::create_directories(dir / "folder" / "uninstall.exe");
    fs::create_directories(dir / "link");
    // The link points nowhere, yet it marks an installed copy: the check has to look at the link
    // itself, since following it would find nothing.
    fs::create_symlink(dir / "nowhere", dir / "link" / "uninstall.exe");
    fs::create_directories(dir / "none");
    std::ofstream(dir / "none" / "Uninstall.exe") << "";
    // None of these programs exists; only the folder part of the path is used. A folder named
    // uninstall.exe counts like a file, the folder above the program's is not searched, and
    // Uninstall.exe shows that case matters.
    struct Case {
        fs::path exe;
        bool installed;
    } cases[] = {
        {dir / "file" / "kova-suite", true},
        {dir / "folder" / "kova-suite", true},
        {dir / "link" / "kova-suite", true},
        {dir / "none" / "kova-suite", false},
        {dir / "file" / "x" / "kova-suite", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_installed_copy(c.exe.string()), c.installed) << c.exe;

    // A bare program name looks in the working folder.
    fs::path cwd = fs::current_path();
    fs::current_path(dir / "file");
    bool bare_here = is_installed_copy("kova-suite");
    fs::current_path(dir / "none");
    bool bare_elsewhere = is_installed_copy("kova-suite");
    fs::current_path(cwd);
    EXPECT_TRUE(bare_here);
    EXPECT_FALSE(bare_elsewhere);
}

TEST(Startup, RegistrationIsFreshOnlyWhenBothEntriesHold) {
    const std::string exe = "/opt/KOVA Suite/kova-suite";
    EXPECT_EQ(open_command_for(exe), "\"/opt/KOVA Suite/kova-suite\" \"%1\"");
    const char* command_key = "Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command";
    // deny and corrupt spoil a store that already holds both entries in good order, so being
    // unable to read counts as not fresh. The app value only has to be there, while the command is
    // compared letter for letter.
    struct Case {
        const char* what;
        std::optional<std::string> command;
        std::optional<std::string> app_value;
        const char* deny;
        bool corrupt;
        bool fresh;
    } cases[] = {
        {"both hold", open_command_for(exe), "Software\\VELTRIMA\\KOVA Suite\\Capabilities", nullptr, false, true},
        {"any app value, even empty", open_command_for(exe), "", nullptr, false, true},
        {"program moved", open_command_for("/old/place/kova-suite"), "x", nullptr, false, false},
        {"command differs in case", "\"/opt/kova suite/kova-suite\" \"%1\"", "x", nullptr, false, false},
        {"command unquoted", "/opt/KOVA Suite/kova-suite %1", "x", nullptr, false, false},
        {"no command", std::nullopt, "x", nullptr, false, false},
        {"no app value", open_command_for(exe), std::nullopt, nullptr, false, false},
        {"classes unreadable", open_command_for(exe), "x", "Software\\Classes", false, false},
        {"applications unreadable", open_command_for(exe), "x", "Software\\RegisteredApplications", false, false},
        {"damaged store", open_command_for(exe), "x", nullptr, true, false},
    };
    for (const auto& c : cases) {
        fs::path file = fresh_dir("fresh") / "hive.json";
        registry::Hive hive(file, true);
        if (c.command) {
            ASSERT_TRUE(hive.create(command_key).value().set("", *c.command).ok());
        }
        if (c.app_value) {
            ASSERT_TRUE(hive.create("Software\\RegisteredApplications").value().set("KOVA Suite", *c.app_value).ok());
        }
        // Denied only after the entries are written, or create() above would be refused too.
        if (c.deny) hive.deny(c.deny);
        // An opening brace alone is not valid JSON. The same Hive is used on, so a false answer
        // needs it to read the file again.
        if (c.corrupt) std::ofstream(file, std::ios::trunc) << "{";
        EXPECT_EQ(registration_is_fresh(hive, open_command_for(exe)), c.fresh) << c.what;
    }
}

namespace {

// Counts the calls in place of a real registration. With fail set both calls give that text as
// their error, otherwise they succeed.
struct Probe final : Registration {
    int registers = 0, unregisters = 0;
    std::optional<std::string> fail;
    Status register_shell() override {
        ++registers;
        return answer();
    }
    Status unregister_shell() override {
        ++unregisters;
        return answer();
    }
    Status answer() const { return fail ? Status(kova::fail(*fail)) : Status(); }
};

// Gives the parts a start needs to get through; the other hooks stay empty for a test to fill. The
// lambdas keep the bare trace pointer, so the vector must outlive the parts.
StartParts fake_parts(std::shared_ptr<Registration> registration, std::vector<std::string>* trace) {
    StartParts parts;
    parts.registration = std::move(registration);
    parts.build_context = [trace] {
        trace->push_back("context");
        HostContext c;
        c.config.version = "0.2.4";
        c.assets = std::make_unique<fw::test::MemoryAssets>();
        return c;
    };
    parts.make_backend = [trace]() -> Result<std::unique_ptr<fw::Backend>> {
        trace->push_back("backend");
        return std::unique_ptr<fw::Backend>(std::make_unique<fw::FakeBackend>());
    };
    return parts;
}

// Takes the native plugin's place and notes at its set-up whether the Wins state is there, which
// pins that the window registry is managed before plugins are set up.
struct TracePlugin final : fw::Plugin {
    std::vector<std::string>* trace;
    explicit TracePlugin(std::vector<std::string>* t) : trace(t) {}
    std::string name() const override { return "kova-native"; }
    void setup(fw::App& app) override { trace->push_back(app.has_state<docwin::Wins>() ? "plugin set-up with Wins" : "plugin set-up"); }
    bool invoke(fw::App&, const std::string&, fw::Invoke&) override { return false; }
};

}  // namespace

TEST(Startup, CommandLineModesTouchNothingElse) {
    // fail is the text the registration answers with: it goes to standard error with a line break,
    // and the code turns from 0 to 1. With both flags given only register_shell is called.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> fail;
        int code;
        int registers, unregisters;
        const char* err;
    } cases[] = {
        {{"kova", "--register"}, std::nullopt, 0, 1, 0, ""},
        {{"kova", "--register", "--unregister"}, std::nullopt, 0, 1, 0, ""},
        {{"kova", "--register"}, "Access is denied. (os error 5)", 1, 1, 0, "Access is denied. (os error 5)\n"},
        {{"kova", "--unregister"}, std::nullopt, 0, 0, 1, ""},
        {{"kova", "--unregister"}, "Access is denied. (os error 5)", 1, 0, 1, "Access is denied. (os error 5)\n"},
    };
    for (const auto& c : cases) {
        shell::recorded::reset();
        auto probe = std::make_shared<Probe>();
        probe->fail = c.fail;
        std::vector<std::string> trace;
        testing::internal::CaptureStderr();
        int code = run_host(c.args, fake_parts(probe, &trace));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(probe->registers, c.registers);
        EXPECT_EQ(probe->unregisters, c.unregisters);
        // front() is reached only when the check fails, and then the trace is not empty.
        EXPECT_TRUE(trace.empty()) << trace.front();  // no context, no windows
        EXPECT_EQ(shell::recorded::process_app_id(), "");
    }
}

TEST(Startup, ANormalStartAssemblesInOrderAndOpensTheFirstWindow) {
    // solo and the page are decided apart: hwp still gives solo true, but it has no page or app id
    // of its own here and falls back to the Suite's. writer gets all three.
    struct Case {
        std::vector<std::string> args;
        const char* page;
        const char* record;
        const char* app_id;
    } cases[] = {
        {{"kova"}, "index.html", "window.__KOVA_WIN__ = { solo: false };", "com.veltrima.suite"},
        {{"kova", "--Register"}, "index.html", "window.__KOVA_WIN__ = { solo: false };", "com.veltrima.suite"},
        {{"kova", "--app", "writer"}, "writer", "window.__KOVA_WIN__ = { solo: true };", "com.veltrima.suite.writer"},
        {{"kova", "--app", "hwp"}, "index.html", "window.__KOVA_WIN__ = { solo: true };", "com.veltrima.suite"},
    };
    for (const auto& c : cases) {
        shell::recorded::reset();
        std::vector<std::string> trace;
        auto probe = std::make_shared<Probe>();
        StartParts parts = fake_parts(probe, &trace);
        // The guard works in two steps: it is taken before the backend is made, and the function
        // it returns is called later with the builder. The trace holds a line for each, with
        // backend between them.
        parts.single_instance = [&]() -> std::optional<AttachGuard> {
            trace.push_back("guard taken");
            return AttachGuard([&](fw::AppBuilder&) { trace.push_back("single instance"); });
        };
        parts.updater = [&](fw::AppBuilder&, const HostContext& ctx) { trace.push_back("updater " + ctx.config.version); };
        parts.native_plugin = [&] {
            trace.push_back("plugin");
            return std::make_unique<TracePlugin>(&trace);
        };
        std::optional<fw::FakeWindow> window;
        std::vector<std::string> labels;
        std::thread checker;
        parts.on_run_event = [&](fw::App& app, fw::RunEvent& e) {
            if (e.kind != fw::RunEventKind::Ready) return;
            trace.push_back("ready");
            // Read the windows from outside the loop, as a user would see them, then end the run.
            checker = std::thread([&] {
                // fake_parts made the backend, so the cast to FakeBackend holds. Window and labels
                // are copied before exit(), because the app may be gone once the loop ends.
                window = static_cast<fw::FakeBackend*>(&app.backend())->window("main");
                labels = app.window_labels();
                app.exit(7);
            });
        };
        // 7 is the code given to app.exit() and differs from 0, 1 and 101, so it shows that
        // run_host passes the loop's own code on.
        EXPECT_EQ(run_host(c.args, std::move(parts)), 7);
        // join() comes first: only after it are window and labels surely written by the other
        // thread.
        checker.join();
        ASSERT_TRUE(window) << testing::PrintToString(c.args);
        EXPECT_EQ(labels, std::vector<std::string>{"main"});
        EXPECT_EQ(window->options.page, c.page);
        EXPECT_EQ(window->options.init_scripts.back(), c.record);
        EXPECT_EQ(window->app_id, c.app_id);
        EXPECT_EQ(trace, (std::vector<std::string>{"context", "guard taken", "backend", "single instance", "updater 0.2.4", "plugin",
                                                   "plugin set-up with Wins", "ready"}));
        EXPECT_EQ(probe->registers + probe->unregisters, 0);
        // The process keeps the Suite's id even when the window has the product's, as with writer.
        EXPECT_EQ(shell::recorded::process_app_id(), "com.veltrima.suite");
        EXPECT_STREQ(g_get_prgname(), "com.veltrima.suite");
        auto props = shell::recorded::window("main");
        EXPECT_EQ(props[shell::WindowProperty::AppUserModelId], c.app_id) << testing::PrintToString(c.args);
    }
}

TEST(Startup, AStartThatCannotCompleteEndsWith101) {
    std::vector<std::string> trace;
    StartParts no_display = fake_parts(std::make_shared<Probe>(), &trace);
    no_display.make_backend = []() -> Result<std::unique_ptr<fw::Backend>> { return kova::fail("no display: GTK could not be initialised"); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_host({"kova"}, std::move(no_display)), 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KOVA Suite 앱을 시작하지 못했습니다: no display: GTK could not be initialised\n");

    StartParts no_assets = fake_parts(std::make_shared<Probe>(), &trace);
    no_assets.build_context = [] { return HostContext{}; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_host({"kova"}, std::move(no_assets)), 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KOVA Suite 앱을 시작하지 못했습니다: no asset provider\n");
}

TEST(Startup, AStartHandedToTheRunningInstanceEndsWithZeroBeforeItsSetUp) {
    std::vector<std::string> trace;
    StartParts parts = fake_parts(std::make_shared<Probe>(), &trace);
    // nullopt means that a running instance took over; a guard would let the start go on.
    parts.single_instance = [&]() -> std::optional<AttachGuard> {
        trace.push_back("handed over");
        return std::nullopt;
    };
    parts.updater = [&](fw::AppBuilder&, const HostContext&) { trace.push_back("updater"); };
    parts.setup = [&](fw::App&) { trace.push_back("set-up"); };
    parts.native_plugin = [&] {
        trace.push_back("plugin");
        return std::make_unique<TracePlugin>(&trace);
    };
    parts.on_run_event = [&](fw::App&, fw::RunEvent&) { trace.push_back("run event"); };
    // Before the window system starts: a start without a display hands over too.
    parts.make_backend = [&]() -> Result<std::unique_ptr<fw::Backend>> {
        // If the backend were tried, this would show in the trace and the code would be 101
        // instead of 0.
        trace.push_back("backend");
        return kova::fail("no display");
    };
    EXPECT_EQ(run_host({"kova", "a.docx"}, std::move(parts)), 0);
    // The context is built before the guard is asked, and nothing follows the hand-over: no
    // updater, plugin, set-up or run event.
    EXPECT_EQ(trace, (std::vector<std::string>{"context", "handed over"}));
}
