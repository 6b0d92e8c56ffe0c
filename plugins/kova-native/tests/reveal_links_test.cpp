// Showing a file in the file manager and opening links, with a shell that records instead of running.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/methods.hpp"
#include "plugin_app.hpp"

using namespace kova::native;
using namespace kova::native::test;
namespace fs = std::filesystem;

namespace {

using Argv = std::vector<std::string>;
const std::string kNetwork = "네트워크 경로는 열어 본 문서만 위치를 보여 줍니다";
const std::string kRefused = "열 수 없는 주소입니다";

class Reveal : public PluginApp {};

// The walk goes upwards until something exists: for gone/deeper/x.docx both gone and deeper are
// missing, so docs is shown. A relative path is refused before any such walk, and a number is
// treated like a missing uri.
TEST_F(Reveal, TheNearestExistingItemIsShown) {
    std::string file = tree.file("docs/a b.docx", "x");
    std::string folder = tree.dir("docs/sub");
    std::string docs = tree.root + "/docs";
    tree.link("docs/broken.docx", tree.root + "/docs/nothing-here");
    std::string share = "/" + file;  // a share to the rules, the same file to Linux
    struct {
        Json uri;
        std::string shown;  // empty: the error below
        std::string error;
    } cases[] = {
        {file, file, ""},
        {"file://" + docs + "/a%20b.docx", file, ""},
        {folder, folder, ""},
        {docs + "/gone.docx", docs, ""},
        {docs + "/gone/deeper/x.docx", docs, ""},
        {docs + "/broken.docx", docs, ""},  // a link whose target is gone counts as missing
        {"relative/a.docx", "", "파일 경로가 아닙니다"},
        {"a.docx", "", "파일 경로가 아닙니다"},
        {"", "", "uri 가 없습니다"},
        {5, "", "uri 가 없습니다"},
        {share, "", kNetwork},  // never opened, so refused although it exists
    };
    for (const auto& c : cases) {
        // The shell's lists grow with each call, so they are emptied to let every case compare
        // against its own result alone.
        shell->reset();
        auto r = call("reveal", Json{{"uri", c.uri}});
        if (c.shown.empty()) {
            expect_error(r, c.error, c.uri.dump());
            EXPECT_TRUE(shell->shown.empty()) << c.uri.dump();
        } else {
            expect_empty_object(r, c.uri.dump());
            EXPECT_EQ(shell->shown, Argv{c.shown}) << c.uri.dump();
        }
        EXPECT_TRUE(shell->launched.empty()) << c.uri.dump();
    }
    // A null payload must give the same error as an object without the field.
    expect_error(call("reveal", nullptr), "uri 가 없습니다");

    // Once its key is recorded the same path is accepted, and it reaches the shell as it was
    // given, with both leading slashes.
    allowed().add_key(share);
    shell->reset();
    expect_empty_object(call("reveal", Json{{"uri", share}}), "recorded share");
    EXPECT_EQ(shell->shown, Argv{share});
}

// When the file manager cannot be asked, the opener gets the folder that contains the item found
// by the upward walk. For docs/gone.docx that item is docs, so its parent, the tree root, is
// opened. The root folder has no parent and is opened itself.
TEST_F(Reveal, WithoutAFileManagerTheFolderIsOpened) {
    std::string file = tree.file("docs/a.docx", "x");
    std::string folder = tree.dir("docs/sub");
    shell->show_fails = "The name org.freedesktop.FileManager1 was not provided by any .service files";
    struct {
        std::string uri;
        Argv launched;
    } cases[] = {
        {file, {"xdg-open", tree.root + "/docs"}},
        {folder, {"xdg-open", tree.root + "/docs"}},
        {tree.root + "/docs/gone.docx", {"xdg-open", tree.root}},
        {"/", {"xdg-open", "/"}},
    };
    for (const auto& c : cases) {
        shell->reset();
        expect_empty_object(call("reveal", Json{{"uri", c.uri}}), c.uri);
        EXPECT_EQ(shell->launched, std::vector<Argv>{c.launched}) << c.uri;
    }
    // show_fails is still set, because reset leaves it alone, so the fallback runs and fails too.
    // The caller then sees the launch error with its code, not the file manager's message.
    shell->launch_fails = ENOENT;
    expect_error(call("reveal", Json{{"uri", file}}), "No such file or directory (os error 2)");
    // The throw comes before the shell looks at show_fails. The command has to turn the exception
    // into its own fixed text instead of letting it out or passing on what it says.
    shell->throws = true;
    expect_error(call("reveal", Json{{"uri", file}}), "탐색기를 열지 못했습니다");
}

class Links : public PluginApp {};

TEST_F(Links, OnlyTheFivePrefixesAreHandedToTheOpenerAsOneArgument) {
    struct {
        Json url;
        std::optional<Argv> launched;  // none: nothing is started
        std::string error;             // empty: answers {}
    } cases[] = {
        {"https://example.com/a?b=c d&e='f'", Argv{"xdg-open", "https://example.com/a?b=c d&e='f'"}, ""},
        {"https://", Argv{"xdg-open", "https://"}, ""},
        {"http://example.com/$(id)", Argv{"xdg-open", "http://example.com/$(id)"}, ""},
        {"mailto:", Argv{"xdg-open", "mailto:"}, ""},
        {"tel:+82-2-000-0000", Argv{"xdg-open", "tel:+82-2-000-0000"}, ""},
        {"HTTPS://example.com", std::nullopt, kRefused},
        {" https://example.com", std::nullopt, kRefused},
        {"javascript:alert(1)", std::nullopt, kRefused},
        {"file:///etc/passwd", std::nullopt, kRefused},
        {"ms-settings:display", std::nullopt, kRefused},
        {"https://example.com/\nx", std::nullopt, kRefused},
        {"http:/x", std::nullopt, kRefused},
        {"", std::nullopt, "url 이 없습니다"},
        {nullptr, std::nullopt, "url 이 없습니다"},
        {9, std::nullopt, "url 이 없습니다"},
    };
    for (const auto& c : cases) {
        shell->reset();
        auto r = call("open_url", Json{{"url", c.url}});
        if (c.error.empty()) expect_empty_object(r, c.url.dump());
        else expect_error(r, c.error, c.url.dump());
        // Checked for refused addresses too: an error reply alone would not prove that nothing was
        // started first.
        EXPECT_EQ(shell->launched, c.launched ? std::vector<Argv>{*c.launched} : std::vector<Argv>{}) << c.url.dump();
    }
    shell->launch_fails = ENOENT;
    expect_error(call("open_url", Json{{"url", "https://example.com"}}), "No such file or directory (os error 2)");
}

TEST_F(Links, TheDefaultAppsPageOpensTheDesktopsOwnSettingsOrSaysThereAreNone) {
    // A PATH holding only a stand-in for XFCE's settings program.
    fs::path bin = fs::path(::testing::TempDir()) / ("kova-links-bin-" + std::to_string(::getpid()));
    fs::create_directories(bin);
    { std::ofstream(bin / "xfce4-mime-settings") << "#!/bin/sh\n"; }
    // The mode includes the execute bit, without which the file would not count as a program on
    // PATH. Its content does not matter, as the recording shell starts nothing.
    fs::permissions(bin / "xfce4-mime-settings", fs::perms::owner_all);
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    const std::string url = "ms-settings:defaultapps?registeredAppUser=KOVA%20Suite";
    struct {
        // The variable may hold several names separated by colons, so ubuntu:XFCE must lead to the
        // same program as XFCE. An empty value names no desktop and must give the error reply.
        const char* desktop;
        std::optional<Argv> launched;
    } cases[] = {
        {"XFCE", Argv{"xfce4-mime-settings"}},
        {"ubuntu:XFCE", Argv{"xfce4-mime-settings"}},
        {"GNOME", std::nullopt},  // its settings program is not installed here
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        shell->reset();
        ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        auto r = call("open_url", Json{{"url", url}});
        if (c.launched) expect_empty_object(r, c.desktop);
        else expect_error(r, "이 데스크톱에는 기본 앱 설정 화면이 없습니다. [기본 앱]에서 KOVA Suite를 기본 앱으로 정할 수 있습니다", c.desktop);
        EXPECT_EQ(shell->launched, c.launched ? std::vector<Argv>{*c.launched} : std::vector<Argv>{}) << c.desktop;
    }
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    fs::remove_all(bin);
}

}  // namespace
