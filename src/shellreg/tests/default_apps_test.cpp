// default_apps and assoc_exts: the answer for a page's extensions, the shell's association strings as
// read from the registry store, and the two bodies behind the dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "default_apps.hpp"
#include "file_types.hpp"
#include "scratch.hpp"
#include "host_app.hpp"
#include "shell.hpp"
#include "shell_registration.hpp"

namespace fs = std::filesystem;
using namespace kova;
using namespace kova::shellreg;

namespace {

// What the fake shell knows of one extension. The name may be missing, so a test can tell a
// program without a name from an extension the shell has never heard of.
struct Shell {
    std::string progid;
    std::optional<std::string> friendly;
};

// A shell that knows the given extensions; it records what it is asked.
AssocQuery fake_shell(std::map<std::string, Shell> known, std::vector<std::string>* asked = nullptr) {
    // The map is captured by value and lives as long as the returned function. The log is captured
    // as a plain pointer, so the caller's vector must outlive the query.
    return [known, asked](std::string_view ext, AssocString kind) -> std::optional<std::string> {
        // The question is logged before the lookup, so an unknown extension leaves an entry too,
        // such as "zzz progid".
        if (asked) asked->push_back(std::string(ext) + (kind == AssocString::ProgId ? " progid" : " name"));
        auto it = known.find(std::string(ext));
        if (it == known.end()) return std::nullopt;
        // The identifier is wrapped so that both arms have the type std::optional<std::string>. A
        // known extension without a name therefore answers nullopt for the name while its
        // identifier is still there.
        return kind == AssocString::ProgId ? std::optional(it->second.progid) : it->second.friendly;
    };
}

// The scratch folder lives as long as this object, also when a failed ASSERT returns from the test
// early. Declare it before anything that keeps files in the folder: locals are destroyed in
// reverse order, so the folder then goes last.
struct Temp {
    fs::path dir;
    Temp() : dir(kova::shellreg::test::scratch_dir("kova-shellreg")) {}
    ~Temp() { fs::remove_all(dir); }
};

}  // namespace

// Each answer is compared as JSON text, so the order of the items and of the members ext, ours and
// app counts as well as their values.
TEST(DefaultApps, AnswersEachRequestedExtensionInOrder) {
    // With no uninstall.exe in this folder, each expected answer below begins with
    // "installed":false.
    const std::string exe = "/nowhere/kova-suite-app.exe";
    auto shell = fake_shell({
        {"docx", {"KOVA.Suite.docx", "Something Else"}},
        {"hwp", {"kova.suite.HWP", std::nullopt}},
        {"xlsx", {"Applications\\KOVA-SUITE-APP.EXE", "Other"}},
        {"pptx", {"PowerPoint.Show.12", "PowerPoint"}},
        {"pdf", {"AcroExch.Document", std::nullopt}},
        {"odt", {"Applications\\notkova-suite-app.exe", "Look-alike"}},
        {"md", {"kova-suite-app.exe", std::nullopt}},
    });
    // An extension loses its leading dots and its ASCII capitals before the shell is asked, since
    // the map above has plain lower-case keys: "..docx" and "Docx" both find docx. The answer
    // holds one item per request, so duplicates are repeated, and "." and "" each give an item
    // with an empty ext instead of being dropped.
    struct Case {
        const char* what;
        std::vector<std::string> exts;
        std::string items;  // the items as JSON text
    } cases[] = {
        {"nothing asked", {}, "[]"},
        {"dots and capitals", {".DOCX", "..docx", "Docx"},
         R"([{"ext":"docx","ours":true,"app":"KOVA Suite"},{"ext":"docx","ours":true,"app":"KOVA Suite"},{"ext":"docx","ours":true,"app":"KOVA Suite"}])"},
        {"our identifier in any case", {"hwp"}, R"([{"ext":"hwp","ours":true,"app":"KOVA Suite"}])"},
        {"the application entry of this executable", {"xlsx"}, R"([{"ext":"xlsx","ours":true,"app":"KOVA Suite"}])"},
        {"the bare executable name", {"md"}, R"([{"ext":"md","ours":true,"app":"KOVA Suite"}])"},
        {"another program with a name", {"pptx"}, R"([{"ext":"pptx","ours":false,"app":"PowerPoint"}])"},
        {"another program without one", {"pdf"}, R"([{"ext":"pdf","ours":false,"app":null}])"},
        {"a name that only ends like ours", {"odt"}, R"([{"ext":"odt","ours":false,"app":"Look-alike"}])"},
        {"unknown to the shell", {"zzz"}, R"([{"ext":"zzz","ours":false,"app":null}])"},
        {"asked twice", {"pdf", "pdf"}, R"([{"ext":"pdf","ours":false,"app":null},{"ext":"pdf","ours":false,"app":null}])"},
        {"only ASCII letters change", {"ÄB", ".", ""}, R"([{"ext":"Äb","ours":false,"app":null},{"ext":"","ours":false,"app":null},{"ext":"","ours":false,"app":null}])"},
    };
    for (const auto& c : cases) {
        auto answer = query_default_apps(c.exts, exe, shell);
        EXPECT_EQ(answer.dump(), R"({"installed":false,"items":)" + c.items + "}") << c.what;
    }
    // The name is asked only for a program that is not this one.
    std::vector<std::string> asked;
    query_default_apps({"docx", "pptx", "zzz"}, exe, fake_shell({{"docx", {"KOVA.Suite.docx", "x"}}, {"pptx", {"P", "x"}}}, &asked));
    // Three extensions cost four questions. docx is settled by its identifier, pptx belongs to
    // another program and needs its name too, and zzz stops at the missing identifier.
    EXPECT_EQ(asked, (std::vector<std::string>{"docx progid", "pptx progid", "pptx name", "zzz progid"}));
}

// The two folders differ in nothing but uninstall.exe, so the flag has to come from that file. The
// executables are never created, which shows that the path alone is enough. An empty path names no
// folder and answers false.
TEST(DefaultApps, InstalledWhenUninstallExeStandsBesideTheExecutable) {
    Temp t;
    fs::create_directories(t.dir / "installed");
    fs::create_directories(t.dir / "portable");
    // An empty file will do, because its presence counts and not its content. The temporary stream
    // is closed at the end of the statement, before the query looks.
    std::ofstream(t.dir / "installed" / "uninstall.exe") << "";
    auto none = fake_shell({});
    EXPECT_TRUE(query_default_apps({}, (t.dir / "installed" / "kova-suite").string(), none)["installed"]);
    EXPECT_FALSE(query_default_apps({}, (t.dir / "portable" / "kova-suite").string(), none)["installed"]);
    EXPECT_FALSE(query_default_apps({}, "", none)["installed"]);
}

// Text that is blank or too long gives no value at all, not an empty or shortened one, so a caller
// has a single "no answer" to handle.
TEST(DefaultApps, ShellTextIsCutTrimmedAndBounded) {
    struct Case {
        const char* what;
        // The NUL case passes its length, 4 + 1 + 4 = 9, because a string built from the bare
        // literal would end at the NUL and the case would test nothing.
        std::string raw;
        std::optional<std::string> want;
    } cases[] = {
        {"plain", "Word.Document.12", "Word.Document.12"},
        {"blanks of every kind trimmed", "\u3000 \tWord\u00a0\n", "Word"},
        {"only blanks", " \u2003 ", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut at the first NUL", std::string("Word\0rest", 9), "Word"},
        {"invalid UTF-8 replaced", "W\xff", "W\uFFFD"},
        {"1,023 units fit", std::string(1023, 'a'), std::string(1023, 'a')},
        {"1,024 units do not", std::string(1024, 'a'), std::nullopt},
        {"a pair per astral character", std::string(512, 'a') + [] {
             std::string s;
             // Each of these characters takes two UTF-16 units. 512 letters and 256 pairs make 512
             // + 2 * 256 = 1,024 units, one over the limit, although the text has just 768
             // characters. Counting characters would let it pass.
             for (int i = 0; i < 256; ++i) s += "\U0001F600";
             return s;
         }(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shell_text(c.raw), c.want) << c.what;
}

// The store is filled with one chain per rule and then read through the query. For doc the chain
// is: the default of .doc gives Word.Document.8, its open command starts /opt/office/wordy, and
// Applications\wordy supplies the name Wordy.
TEST(DefaultApps, AssociationsAreReadFromTheRegistryStore) {
    Temp t;
    registry::Hive hive(t.dir / "hive.json", true);
    // An empty value name means the key's default value. ASSERT_TRUE needs a function that returns
    // void, and a failure leaves this lambda alone: the test goes on with the next line.
    auto set = [&](const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(hive.create(key).value().set(name, value).ok()) << key;
    };
    set("Software\\Classes\\.doc", "", "Word.Document.8");
    set("Software\\Classes\\Word.Document.8\\shell\\open\\command", "", "\"/opt/office/wordy\" /n \"%1\"");
    set("Software\\Classes\\Applications\\wordy", "FriendlyAppName", "Wordy");
    set("Software\\Classes\\.rtf", "", "  ");
    set("Software\\Classes\\.odt", "", "Writer.Doc");
    set("Software\\Classes\\Writer.Doc\\shell\\open", "FriendlyAppName", "Office Writer");
    set("Software\\Classes\\Writer.Doc", "FriendlyAppName", "ignored");
    set("Software\\Classes\\.ods", "", "Applications\\calc");
    set("Software\\Classes\\Applications\\calc", "FriendlyAppName", "Calc");
    set("Software\\Classes\\.txt", "", "Text.File");
    set("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.txt\\UserChoice", "ProgId", "Applications\\kova-suite");
    set("Software\\Classes\\.xls", "", "Nameless");
    // The blank default of .rtf counts as no program, while .xls keeps its identifier although
    // nothing in the store names it. The FriendlyAppName directly under Writer.Doc is a decoy, as
    // the name is taken from its shell\open key.
    AssocQuery query = registry_assoc_query(hive);
    struct Case {
        const char* ext;
        std::optional<std::string> progid, name;
    } cases[] = {
        {"doc", "Word.Document.8", "Wordy"},           // the program its open command starts
        {"odt", "Writer.Doc", "Office Writer"},        // shell\open's own name first
        {"ods", "Applications\\calc", "Calc"},         // an application entry names itself
        {"txt", "Applications\\kova-suite", std::nullopt},  // the user's choice wins over the class default
        {"xls", "Nameless", std::nullopt},
        {"rtf", std::nullopt, std::nullopt},
        {"pdf", std::nullopt, std::nullopt},
        {"doc\\shell", std::nullopt, std::nullopt},     // never reaches another key
    };
    for (const auto& c : cases) {
        // Both kinds are asked for each extension, since one can have an answer where the other
        // has none.
        EXPECT_EQ(query(c.ext, AssocString::ProgId), c.progid) << c.ext;
        EXPECT_EQ(query(c.ext, AssocString::FriendlyAppName), c.name) << c.ext;
    }
    // The same store seen through the whole answer. The store has no name for txt, yet it is
    // reported as KOVA Suite, because Applications\kova-suite matches the file name of the path
    // given here.
    auto answer = query_default_apps({"txt", "doc", "pdf"}, "/opt/kova/kova-suite", query);
    EXPECT_EQ(answer["items"].dump(),
              R"([{"ext":"txt","ours":true,"app":"KOVA Suite"},{"ext":"doc","ours":false,"app":"Wordy"},{"ext":"pdf","ours":false,"app":null}])");
}

TEST(DefaultApps, RegisteringNeverMakesTheProgramTheDefault) {
    Temp t;
    // The last three fields are the APPDATA variable, the shell's notice and the desktop. Left
    // empty, they keep the user's real desktop out of this test.
    ShellEnv env{registry::Hive(t.dir / "hive.json", true), "/opt/kova/kova-suite", std::nullopt, nullptr, std::nullopt};
    ASSERT_TRUE(register_shell(env).ok());
    // This query is built before the user's choice is written and used again after it. The last
    // check holds because the query reads the store when it is called and does not keep its first
    // answer.
    AssocQuery query = registry_assoc_query(env.hive);
    EXPECT_EQ(query_default_apps({"docx"}, env.exe_path, query)["items"][0]["ours"], false);
    // The user's choice in the settings makes it so.
    ASSERT_TRUE(env.hive.create("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.docx\\UserChoice")
                    .value()
                    .set("ProgId", "KOVA.Suite.docx")
                    .ok());
    EXPECT_EQ(query_default_apps({"docx"}, env.exe_path, query)["items"][0].dump(), R"({"ext":"docx","ours":true,"app":"KOVA Suite"})");
}

// The page's question answered by the desktop itself: xdg-mime over a private data and config folder.
TEST(DefaultApps, TheDispatcherAnswersFromTheDesktop) {
    // Skipping comes before the folder is made and the environment is changed, so there is nothing
    // to undo.
    if (!shell::has_program("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed";
    Temp t;
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
        // The value is copied at once, since the pointer from getenv may no longer hold after
        // setenv. nullopt marks a variable that was not set, which is different from an empty one.
        const char* v = std::getenv(name);
        saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    ::setenv("XDG_DATA_HOME", (t.dir / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (t.dir / "system").c_str(), 1);  // nothing the machine has installed counts
    ::setenv("XDG_CONFIG_HOME", (t.dir / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (t.dir / "system").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // An ofstream creates a file but not its folders, so these must exist before the two writes
    // below.
    fs::create_directories(t.dir / "data/applications");
    fs::create_directories(t.dir / "config");
    // No registration runs in this test, so a handwritten launcher takes its place. Its file name
    // is what xdg-mime reports and what marks the program as ours.
    std::ofstream(t.dir / "data/applications/com.veltrima.suite.writer.desktop")
        << "[Desktop Entry]\nType=Application\nName=KOVA Writer\nExec=true %F\n";
    // This makes the launcher the default for the MIME type of docx. Nothing is listed for PDF,
    // which is why pdf is expected with a null app.
    std::ofstream(t.dir / "config/mimeapps.list")
        << "[Default Applications]\napplication/vnd.openxmlformats-officedocument.wordprocessingml.document=com.veltrima.suite.writer.desktop;\n";

    // The bodies must be added before the move, because the host takes the whole set over and this
    // variable is not used again.
    host::AppBodies bodies;
    add_file_type_bodies(bodies);
    host::test::HostApp h(std::move(bodies));
    fw::Reply exts = h.f.call("main", "assoc_exts", fw::Json::object());
    ASSERT_EQ(exts.kind, fw::Reply::Kind::Json) << exts.error;
    EXPECT_EQ(exts.json, list_assoc_exts());
    // The braces become the object {"exts":[".DOCX","pdf"]}: a list of pairs that begin with a
    // string is read as an object, a plain list of strings as an array.
    fw::Reply apps = h.f.call("main", "default_apps", {{"exts", {".DOCX", "pdf"}}});
    ASSERT_EQ(apps.kind, fw::Reply::Kind::Json) << apps.error;
    // The raw reply text is compared here, so the order of the members is held at the dispatcher
    // too.
    EXPECT_EQ(apps.json_text, R"({"installed":false,"items":[{"ext":"docx","ours":true,"app":"KOVA Suite"},{"ext":"pdf","ours":false,"app":null}]})");
    for (const auto& [name, v] : saved) v ? (void)::setenv(name.c_str(), v->c_str(), 1) : (void)::unsetenv(name.c_str());
}
