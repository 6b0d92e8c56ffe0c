// The shell registration and its removal on a registry store and launcher folder of their own.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "file_types.hpp"
#include "installed_copy.hpp"
#include "launchers.hpp"
#include "scratch.hpp"
#include "shell_registration.hpp"

namespace fs = std::filesystem;
using namespace kova;
using namespace kova::shellreg;

namespace {

using Values = std::map<std::string, std::string>;
using Tree = std::map<std::string, Values>;  // every key path with its values

// The lookup by path adds the key before its values are read, so a key without values still
// appears in the map and takes part in comparisons. Subkeys are visited depth first, and each adds
// an entry of its own.
void walk(const registry::Key& key, Tree& out) {
    Values& values = out[key.path()];
    std::vector<std::string> names = key.value_names().value(), subkeys = key.subkeys().value();
    for (const auto& name : names) values[name] = key.get(name).value();
    for (const auto& sub : subkeys) walk(key.open(sub).value(), out);
}

// The entry under the empty path is dropped, so two trees compare by their named keys. When
// reading the result, [] on a missing key adds and returns an empty Values; count() is what tells
// a missing key from one without values.
Tree tree(const registry::Hive& hive) {
    Tree out;
    walk(hive.root(), out);
    out.erase("");
    return out;
}

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened yields an empty
// string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The blank in the folder name makes the quoting visible in the expected commands and icon paths.
const std::string kExe = "/opt/KOVA Suite/kova-suite";
// Relative to the appdata folder. The fixture creates it, and the expected error text of the
// missing-folder test is built from it.
const std::string kPrograms = "Microsoft/Windows/Start Menu/Programs";
// The order matters: error lines for failed launchers are expected in this sequence. Tests that
// compare with launchers() sort a copy first.
const char* const kLaunchers[] = {"KOVA Writer.desktop", "KOVA Spread.desktop", "KOVA Present.desktop", "KOVA PDF.desktop"};

// Gives each test a folder with its own store file and Programs folder. Environments from env()
// open the same store file, so a later one sees what an earlier one registered. Their callback
// captures this fixture, so an environment must not outlive the test.
class Registration : public ::testing::Test {
protected:
    // Programs has to exist beforehand because registration does not create it; without it no
    // launcher could be written.
    void SetUp() override {
        dir = kova::shellreg::test::scratch_dir("kova-shellreg");
        fs::create_directories(dir / "appdata" / kPrograms);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opens the store file anew on each call. A refusal set with deny() on one environment's hive
    // does not carry over to the next, which lets a test read back through a fresh one what a
    // refused run left. An empty optional stands for no appdata at all.
    ShellEnv env(std::optional<std::string> appdata) {
        return ShellEnv{registry::Hive(dir / "hive.json", true), kExe, std::move(appdata), [this] { ++notices; }, std::nullopt};
    }
    ShellEnv env() { return env((dir / "appdata").string()); }
    fs::path programs() const { return dir / "appdata" / kPrograms; }
    // Lists whatever lies in Programs, leftovers and foreign files included, so a stray temporary
    // file shows up in the count. The result is sorted because directory iteration has no fixed
    // order; a missing folder gives an empty list.
    std::vector<std::string> launchers() const {
        std::vector<std::string> out;
        if (fs::exists(programs()))
            for (const auto& e : fs::directory_iterator(programs())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Writes through a Hive of its own, so tests call it before they open the environment they
    // work with. A failed ASSERT leaves this helper only; the calling test is marked failed but
    // runs on.
    void set(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(registry::Hive(dir / "hive.json", true).create(key).value().set(name, value).ok()) << key;
    }

    fs::path dir;
    // Counts callback calls: one for a completed registration, one more for a completed removal,
    // none when registration stops with an error.
    int notices = 0;
};

}  // namespace

TEST_F(Registration, WritesEveryEntryOnAnEmptyStore) {
    ShellEnv e = env();
    // Launcher problems are reported on stderr while the call still succeeds, so an empty capture
    // is needed besides ok() to show that nothing went wrong.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(register_shell(e).ok());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(notices, 1);
    Tree t = tree(e.hive);

    // Program and file placeholder are quoted separately, so a path with blanks stays one argument
    // on either side.
    const std::string cmd = "\"/opt/KOVA Suite/kova-suite\" \"%1\"";
    const std::string cls = "Software\\Classes\\";
    EXPECT_EQ(t[cls + "KOVA.Suite.docx"], (Values{{"", "DOCX 파일 - KOVA Writer"},
                                                  {"FriendlyTypeName", "DOCX 파일 - KOVA Writer"},
                                                  {"AppUserModelID", "com.veltrima.suite.writer"}}));
    // The icon is looked up beside the executable, under icons/files by extension. The quotes
    // cover the path and leave the icon index ,0 outside.
    EXPECT_EQ(t[cls + "KOVA.Suite.docx\\DefaultIcon"], (Values{{"", "\"/opt/KOVA Suite/icons/files/docx.ico\",0"}}));
    EXPECT_EQ(t[cls + "KOVA.Suite.docx\\shell\\open\\command"], (Values{{"", cmd}}));
    // One sample from each product group: docx goes to Writer, xlsb to Spread, thmx to Present and
    // pdf to PDF, each with that product's name or id.
    EXPECT_EQ(t[cls + "KOVA.Suite.xlsb"][""], "XLSB 파일 - KOVA Spread");
    EXPECT_EQ(t[cls + "KOVA.Suite.thmx"]["AppUserModelID"], "com.veltrima.suite.present");
    EXPECT_EQ(t[cls + "KOVA.Suite.pdf"], (Values{{"", "PDF 파일 - KOVA PDF"},
                                                 {"FriendlyTypeName", "PDF 파일 - KOVA PDF"},
                                                 {"AppUserModelID", "com.veltrima.suite.pdf"}}));
    EXPECT_EQ(t[cls + ".docx"], Values{});  // the extension's own key gets nothing
    // A type that is merely offered still gets its OpenWithProgids entry; what it lacks is a line
    // in FileAssociations, checked further down.
    EXPECT_EQ(t[cls + ".txt\\OpenWithProgids"], (Values{{"KOVA.Suite.txt", ""}}));
    // The key below Applications is named after the last part of the executable path, here
    // kova-suite.
    EXPECT_EQ(t[cls + "Applications\\kova-suite"], (Values{{"FriendlyAppName", "KOVA Suite"}}));
    EXPECT_EQ(t[cls + "Applications\\kova-suite\\shell\\open\\command"], (Values{{"", cmd}}));
    EXPECT_EQ(t[cls + "Applications\\kova-suite\\DefaultIcon"], (Values{{"", "\"/opt/KOVA Suite/kova-suite\",0"}}));
    EXPECT_EQ(t["Software\\VELTRIMA\\KOVA Suite\\Capabilities"],
              (Values{{"ApplicationName", "KOVA Suite"},
                      {"ApplicationDescription", "한글·워드·엑셀·파워포인트·PDF 문서를 열고 고치는 KOVA 오피스"},
                      {"ApplicationIcon", "\"/opt/KOVA Suite/kova-suite\",0"}}));
    // The value is itself a key path: it leads to the Capabilities key checked just above, so the
    // two have to change together.
    EXPECT_EQ(t["Software\\RegisteredApplications"], (Values{{"KOVA Suite", "Software\\VELTRIMA\\KOVA Suite\\Capabilities"}}));

    // Supported: all 54 in table order; claimed: the 48 that are not merely offered.
    registry::Hive hive = e.hive;
    // Value names are compared as vectors below, so their order in the store must follow the file
    // type table, not merely hold the same set.
    auto supported = hive.open(cls + "Applications\\kova-suite\\SupportedTypes").value().value_names().value();
    auto claimed_key = hive.open("Software\\VELTRIMA\\KOVA Suite\\Capabilities\\FileAssociations").value();
    auto claimed = claimed_key.value_names().value();
    std::vector<std::string> all, not_other;
    for (const Assoc& row : parse_file_type_table()) {
        all.push_back("." + row.ext);
        // Rows marked other are supported but not claimed. That accounts for 54 - 48 = 6
        // extensions, the six listed in the loop after the count.
        if (!row.other) not_other.push_back("." + row.ext);
        EXPECT_TRUE(t.count(cls + "KOVA.Suite." + row.ext)) << row.ext;
        EXPECT_EQ(t[cls + "." + row.ext + "\\OpenWithProgids"], (Values{{"KOVA.Suite." + row.ext, ""}}));
    }
    EXPECT_EQ(supported, all);
    EXPECT_EQ(claimed, not_other);
    EXPECT_EQ(claimed.size(), 48u);
    EXPECT_EQ(claimed_key.get(".hml").value(), "KOVA.Suite.hml");
    for (const char* offered : {".txt", ".rtf", ".html", ".htm", ".csv", ".tsv"}) EXPECT_FALSE(claimed_key.get(offered)) << offered;

    // Start-up reads these two to tell whether the registration is current.
    EXPECT_TRUE(host::registration_is_fresh(e.hive, host::open_command_for(kExe)));

    std::vector<std::string> want(std::begin(kLaunchers), std::end(kLaunchers));
    // Sorted like launchers(), by byte value: PDF comes before Present because 'D' is less than
    // 'r'.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(launchers(), want);
    EXPECT_EQ(slurp(programs() / "KOVA Writer.desktop"), desktop_entry(kExe, "writer"));
    EXPECT_EQ(slurp(programs() / "KOVA PDF.desktop"), desktop_entry(kExe, "pdf"));
}

// The whole store file is compared as bytes, so a second run may not reorder keys, add duplicates
// or write anything that varies from run to run.
TEST_F(Registration, TwiceLeavesWhatOnceLeaves) {
    ShellEnv e = env();
    ASSERT_TRUE(register_shell(e).ok());
    std::string once = slurp(dir / "hive.json");
    std::string writer = slurp(programs() / "KOVA Writer.desktop");
    ASSERT_TRUE(register_shell(e).ok());
    EXPECT_EQ(slurp(dir / "hive.json"), once);
    EXPECT_EQ(slurp(programs() / "KOVA Writer.desktop"), writer);
    EXPECT_EQ(launchers().size(), 4u);  // no temporary left behind
}

TEST_F(Registration, RemovalTakesOnlyOurs) {
    // Another program's entries, beside and under the same keys.
    set("Software\\Classes\\.docx", "", "Word.Document.12");
    set("Software\\Classes\\.docx\\OpenWithProgids", "Word.Document.12", "");
    set("Software\\Classes\\.pdf\\OpenWithProgids", "Acro.pdf", "");
    set("Software\\Classes\\.odt\\ShellNew", "NullFile", "");
    set("Software\\Classes\\Applications\\wordy", "FriendlyAppName", "Wordy");
    set("Software\\VELTRIMA\\Other Tool", "x", "y");
    set("Software\\RegisteredApplications", "Wordy", "Software\\Wordy\\Capabilities");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before registration starts.
    std::ofstream(programs() / "Other.desktop") << "[Desktop Entry]\n";
    ShellEnv e = env();
    // Taken after the foreign entries are in and before ours, so it is the exact state that
    // removal has to restore.
    Tree before = tree(e.hive);

    ASSERT_TRUE(register_shell(e).ok());
    Tree t = tree(e.hive);
    EXPECT_EQ(t["Software\\Classes\\.docx"], (Values{{"", "Word.Document.12"}}));  // the default stays theirs
    EXPECT_EQ(t["Software\\Classes\\.docx\\OpenWithProgids"], (Values{{"Word.Document.12", ""}, {"KOVA.Suite.docx", ""}}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(unregister_shell(e).ok());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(notices, 2);
    // Exactly what stood before, with the extension keys and Applications that were made for us gone.
    Tree after = tree(e.hive);
    // Equality covers keys as well as values. Applications and RegisteredApplications already
    // existed here through the foreign entries, so unlike after a removal on an empty store, no
    // emptied shared key is left over.
    EXPECT_EQ(after, before);
    EXPECT_EQ(launchers(), std::vector<std::string>{"Other.desktop"});
}

TEST_F(Registration, RemovalOfAWholeRegistrationLeavesAFreshStore) {
    ShellEnv e = env();
    Tree fresh = tree(e.hive);
    ASSERT_TRUE(register_shell(e).ok());
    ASSERT_TRUE(unregister_shell(e).ok());
    Tree after = tree(e.hive);
    // The shared keys themselves stay: Applications and RegisteredApplications, emptied.
    fresh["Software\\Classes\\Applications"];
    // Subscripting adds the key with no values to the expected tree. The parents are not added, so
    // the comparison counts on a new store having them already.
    fresh["Software\\RegisteredApplications"];
    EXPECT_EQ(after, fresh);
    EXPECT_TRUE(launchers().empty());
    // Nothing registered: the removal still succeeds, silently.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(unregister_shell(e).ok());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Covers an absent, an empty and a relative appdata. The store is still written and cleared and
// both calls succeed silently, in contrast to a usable path whose Programs folder is missing,
// which is reported.
TEST_F(Registration, WithoutAUsableAppDataTheStartMenuIsNotTouched) {
    for (std::optional<std::string> appdata : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>("relative/appdata")}) {
        // The file bears the name of one of our launchers, so it would reveal both an overwrite by
        // registration and a deletion by removal.
        std::ofstream(programs() / "KOVA Writer.desktop") << "old";
        ShellEnv e = env(appdata);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(register_shell(e).ok());
        EXPECT_TRUE(unregister_shell(e).ok());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(launchers(), std::vector<std::string>{"KOVA Writer.desktop"});
        EXPECT_EQ(slurp(programs() / "KOVA Writer.desktop"), "old");
        fs::remove(programs() / "KOVA Writer.desktop");
    }
    // A relative path would be resolved against the working directory; nothing may have been
    // created there.
    EXPECT_FALSE(fs::exists("relative"));
}

// A launcher that cannot be written is reported and passed over. The store entries are complete,
// the notice is sent and the result is still ok.
TEST_F(Registration, AMissingProgramsFolderCostsOnlyTheLaunchers) {
    fs::path bare = dir / "bare";
    fs::create_directories(bare);
    ShellEnv e = env(bare.string());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(register_shell(e).ok());
    std::string want;
    // One line is expected for each of the four launchers, so the first failure must not stop the
    // attempts at the others.
    for (const char* name : kLaunchers)
        want += "바로가기를 만들지 못했습니다 " + (bare / kPrograms / name).string() + ": No such file or directory (os error 2)\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    EXPECT_FALSE(fs::exists(bare / "Microsoft"));  // never created
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(host::registration_is_fresh(e.hive, host::open_command_for(kExe)));
}

// Pins the order of the steps: file types, Applications, Capabilities, RegisteredApplications,
// launchers, notice. An error at Capabilities keeps what was written before it, with no rollback,
// and skips what comes after.
TEST_F(Registration, ADeniedCapabilitiesKeyEndsItAfterTheTypeEntries) {
    ShellEnv e = env();
    e.hive.deny("Software\\VELTRIMA\\KOVA Suite\\Capabilities");
    auto done = register_shell(e);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, "Access is denied. (os error 5)");
    // Read through a new Hive, which carries no refusal and shows what reached the store file.
    Tree t = tree(registry::Hive(dir / "hive.json", true));
    EXPECT_TRUE(t.count("Software\\Classes\\KOVA.Suite.pdf\\shell\\open\\command"));
    EXPECT_TRUE(t.count("Software\\Classes\\Applications\\kova-suite\\SupportedTypes"));
    EXPECT_FALSE(t.count("Software\\VELTRIMA\\KOVA Suite\\Capabilities"));
    EXPECT_FALSE(t.count("Software\\RegisteredApplications"));
    EXPECT_TRUE(launchers().empty());
    EXPECT_EQ(notices, 0);
}

// Classes is the one key whose refusal ends removal, and it does so before anything is deleted,
// launchers included. That leaves a complete registration which can be removed later.
TEST_F(Registration, RemovalFailsOnlyWhenTheClassesCannotBeOpened) {
    ASSERT_TRUE(register_shell(env()).ok());
    ShellEnv denied = env();
    denied.hive.deny("Software\\Classes");
    auto done = unregister_shell(denied);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, "Access is denied. (os error 5)");
    EXPECT_TRUE(host::registration_is_fresh(env().hive, host::open_command_for(kExe)));  // nothing removed
    EXPECT_EQ(launchers().size(), 4u);

    // Other refusals are passed over; the rest goes.
    ShellEnv partly = env();
    // The refusal covers the keys below as well, so Capabilities survives while the classes and
    // launchers still go.
    partly.hive.deny("Software\\VELTRIMA");
    EXPECT_TRUE(unregister_shell(partly).ok());
    Tree t = tree(env().hive);
    EXPECT_FALSE(t.count("Software\\Classes\\KOVA.Suite.docx"));
    EXPECT_TRUE(t.count("Software\\VELTRIMA\\KOVA Suite\\Capabilities"));
    EXPECT_TRUE(launchers().empty());
}

// The key name is the last part of the path. It is empty when the path ends in a slash or in ..,
// or when that part holds a backslash, which would separate registry keys. A byte that is not
// valid UTF-8 becomes U+FFFD.
TEST_F(Registration, AnExecutableNameThatNamesNoKeyLeavesApplicationsAlone) {
    struct Case {
        std::string exe;
        std::string name;
    } names[] = {
        {"/opt/kova/kova-suite", "kova-suite"}, {"kova-suite", "kova-suite"}, {"/opt/kova/", ""},
        {"/opt/kova/..", ""},                   {"/opt/a\\b", ""},            {"/opt/k\xff", "k\uFFFD"},
    };
    for (const auto& c : names) EXPECT_EQ(application_key_name(c.exe), c.name) << c.exe;

    set("Software\\Classes\\Applications\\wordy", "FriendlyAppName", "Wordy");
    ShellEnv e = env();
    // This path gives an empty key name. Appended to Applications it would address the shared key
    // itself, so a removal that went ahead would take the wordy entry with it.
    e.exe_path = "/opt/kova/";
    ASSERT_TRUE(register_shell(e).ok());
    ASSERT_TRUE(unregister_shell(e).ok());
    Tree t = tree(e.hive);
    EXPECT_EQ(t["Software\\Classes\\Applications"], Values{});
    EXPECT_EQ(t["Software\\Classes\\Applications\\wordy"], (Values{{"FriendlyAppName", "Wordy"}}));
}

TEST(Launchers, StartTheProductAndQuoteThePath) {
    // Exec is a command line, so the blank forces quotes. Icon and Path hold one plain string each
    // and keep the blank unquoted.
    EXPECT_EQ(desktop_entry("/opt/KOVA Suite/kova-suite", "writer"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=KOVA Writer\n"
              "Comment=KOVA Writer\n"
              "Exec=\"/opt/KOVA Suite/kova-suite\" --app writer\n"
              "Icon=/opt/KOVA Suite/icons/products/writer.ico\n"
              "Path=/opt/KOVA Suite\n"
              "StartupWMClass=com.veltrima.suite.writer\n"
              "Terminal=false\n"
              "Categories=Office;\n");
    // Quoting first ($ " ` \ escaped, % doubled), then the value escapes double every backslash.
    std::string odd = desktop_entry("/t/a\"b$c`d\\e%f\ng/kova", "pdf");
    // Traced through both passes: a double quote becomes \" and then \\", a backslash becomes two
    // and then four, and the percent sign is doubled. The line break is left to the second pass,
    // which writes it as \n.
    EXPECT_NE(odd.find("\nExec=\"/t/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\\ng/kova\" --app pdf\n"), std::string::npos) << odd;
    // Path gets the second pass alone: the backslash is doubled and the line break escaped, while
    // quote, dollar and percent stay as they are.
    EXPECT_NE(odd.find("\nPath=/t/a\"b$c`d\\\\e%f\\ng\n"), std::string::npos) << odd;
    // A bare program name has no folder to start in.
    std::string bare = desktop_entry("kova-suite", "spread");
    // With no folder in the program name, the Path line is left out altogether and the icon path
    // becomes relative.
    EXPECT_EQ(bare.find("Path="), std::string::npos);
    EXPECT_NE(bare.find("\nIcon=icons/products/spread.ico\n"), std::string::npos);
}

TEST(Launchers, TheApplicationEntryOffersTheTypesInThreeLanguages) {
    std::string text = application_entry("/opt/kova/kova-suite", "writer", {"application/x-hwp", "application/hwp+zip"});
    // A path with nothing to quote stays bare: some readers take the program as the first blank-separated word.
    EXPECT_NE(text.find("\nExec=/opt/kova/kova-suite --app writer %F\n"), std::string::npos) << text;
    for (const char* line : {"\nName=KOVA Writer\n", "\nGenericName[ko]=워드프로세서\n", "\nGenericName[ja]=ワープロ\n",
                             "\nIcon=com.veltrima.suite.writer\n", "\nMimeType=application/x-hwp;application/hwp+zip;\n",
                             "\nStartupWMClass=com.veltrima.suite.writer\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The file name is the StartupWMClass value with .desktop added; the Icon line uses the same
    // id.
    EXPECT_EQ(application_entry_name("spread"), "com.veltrima.suite.spread.desktop");
}

// What a desktop reads back from a launcher: the Exec line split into arguments and the start folder.
TEST(Launchers, ADesktopReadsBackThePathExactly) {
    // The paths cover a blank, the characters special to quoting, a tab, a leading blank and a
    // plain path. The leading blank must be written escaped, since a key file reader drops white
    // space after the equals sign.
    for (std::string exe : {"/opt/KOVA Suite/kova-suite", "/t/a\"b$c`d\\e%f'g h/kova", "/t/tab\there/k", " /lead/k", "/opt/kova/kova-suite"})
    for (bool application : {false, true}) {
        std::string text = application ? application_entry(exe, "present", {"application/x-hanshow"}) : desktop_entry(exe, "present");
        GKeyFile* file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
        // Undoes the key file escapes, the outer layer; g_shell_parse_argv then removes the
        // quoting. The order mirrors how the line was built. The returned strings belong to the
        // caller and are freed below.
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar* path = g_key_file_get_string(file, "Desktop Entry", "Path", nullptr);
        ASSERT_TRUE(exec && path) << text;
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
        std::vector<std::string> args;
        for (gint i = 0; i < argc; ++i) {
            std::string arg = argv[i], plain;  // field codes come after the split: %% is one percent sign
            for (size_t j = 0; j < arg.size(); ++j) {
                plain += arg[j];
                // Skips the second sign of a pair, so %%f reads as %f. A single percent sign, as
                // in %F, is kept.
                if (arg[j] == '%' && j + 1 < arg.size() && arg[j + 1] == '%') ++j;
            }
            args.push_back(plain);
        }
        std::vector<std::string> want{exe, "--app", "present"};
        if (application) want.push_back("%F");  // the files the desktop hands over
        EXPECT_EQ(args, want) << exec;
        // The start folder is the path up to its last slash: /opt/kova for /opt/kova/kova-suite.
        EXPECT_EQ(std::string(path), exe.substr(0, exe.rfind('/'))) << text;
        g_strfreev(argv);
        g_free(exec);
        g_free(path);
        g_key_file_free(file);
    }
}
