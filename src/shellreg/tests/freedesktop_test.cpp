// The registration on a freedesktop desktop, with the desktop's own tools (update-mime-database,
// update-desktop-database, gtk-update-icon-cache, xdg-mime) in a private home: what it adds, "make
// default", and a removal that leaves the user's files as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "freedesktop.hpp"
#include "scratch.hpp"
#include "shell.hpp"

using namespace kova::shellreg;
namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged. A file that is missing gives an empty text and no error, so a
// comparison cannot tell it from an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the parent folders first, then replaces whatever the file held. The stream is closed when
// the statement ends, so a tool started afterwards sees the full text.
void spill(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every file under the folder with its bytes (the MIME database's tool may drop a media folder it no
// longer needs; folders are not the user's data).
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> out;
    // The iterator would throw on a missing folder, so a missing folder counts as one without
    // files.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
    // The map is sorted by relative path, so two snapshots can be compared whatever order the
    // folder was read in.
    return out;
}

// Gives each test a private home in which a user already has programs and defaults, then lets the
// real desktop tools work on it. The tests compare that home before and after.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here returns before root and saved are filled, and TearDown, which still runs,
        // then finds nothing to restore or remove.
        for (const char* tool : {"xdg-mime", "update-mime-database", "update-desktop-database", "gtk-update-icon-cache"})
            if (!kova::shell::has_program(tool)) GTEST_SKIP() << tool << " is not installed";
        root = test::scratch_dir("kova-desktop");
        // With XDG_CURRENT_DESKTOP unset, a list meant for one desktop cannot take precedence over
        // the plain mimeapps.list that the tests write.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP"}) {
            const char* v = std::getenv(name);
            saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        // These are the same folders as in the variables above. The functions under test get them
        // from env, while tools such as xdg-mime read the environment, so the two must agree.
        env = DesktopEnv{root / "data", root / "config", KOVA_SUITE_EXE};  // the built program, its icons beside it
        // What the user had: another program that is their PDF default, a MIME package of their own.
        spill(root / "data/applications/other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=application/pdf;\n");
        spill(root / "data/mime/packages/user.xml",
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "<mime-type type=\"text/x-user\"><glob pattern=\"*.usr\"/></mime-type>\n</mime-info>\n");
        // The user's MIME database is generated now, so that its files are part of the first
        // snapshot. Otherwise those left after a removal would look like additions.
        kova::shell::run_program({"update-mime-database", (root / "data/mime").string()});
        // The PDF line is the default that a removal has to bring back. The text/plain line stands
        // in another section and must come through untouched.
        spill(root / "config/mimeapps.list", "[Default Applications]\napplication/pdf=other.desktop;\n\n[Added Associations]\ntext/plain=other.desktop;\n");
    }
    void TearDown() override {
        for (const auto& [name, v] : saved) v ? (void)::setenv(name.c_str(), v->c_str(), 1) : (void)::unsetenv(name.c_str());
        if (!root.empty()) fs::remove_all(root);
    }
    // Asks xdg-mime, so the tests see what other programs would see. The answer is the first
    // output line, or an empty text when no default is set.
    std::string default_for(const std::string& type) {
        auto run = kova::shell::run_program({"xdg-mime", "query", "default", type});
        return run.output.substr(0, run.output.find('\n'));
    }
    // The snapshot covers the whole data folder, generated caches included, and from the config
    // folder just the list of defaults.
    std::map<std::string, std::string> users_files() {
        auto out = files_under(root / "data");
        out["mimeapps.list"] = slurp(root / "config/mimeapps.list");
        return out;
    }

    fs::path root;
    std::map<std::string, std::optional<std::string>> saved;
    DesktopEnv env;
};

TEST_F(Desktop, RegisteredMadeDefaultAndRemovedLeavesTheUsersFilesAsTheyWere) {
    const auto before = users_files();
    ASSERT_TRUE(install_on_desktop(env).ok());
    EXPECT_TRUE(installed_on_desktop(env));
    EXPECT_TRUE(fs::exists(root / "data/applications/com.veltrima.suite.pdf.desktop"));
    EXPECT_TRUE(fs::exists(root / "data/applications/mimeinfo.cache"));
    EXPECT_TRUE(fs::exists(root / "data/icons/hicolor/32x32/apps/com.veltrima.suite.present.png"));
    // globs2 is written by update-mime-database, so our pattern in it shows that the tool has run
    // over our package. The user's *.usr must be there as well, since both packages feed the same
    // file.
    EXPECT_NE(slurp(root / "data/mime/globs2").find("application/x-hancell:*.cell"), std::string::npos);
    EXPECT_NE(slurp(root / "data/mime/globs2").find("text/x-user:*.usr"), std::string::npos);
    EXPECT_EQ(default_for("application/pdf"), "other.desktop") << "registering alone took the user's default";
    EXPECT_TRUE(install_on_desktop(env).ok());  // twice is once

    // The extensions belong to three different launchers, and zzz has no type at all. An unknown
    // extension is passed over and does not turn the call into a failure.
    ASSERT_TRUE(make_default_on_desktop(env, {"pdf", "hwpx", "cell", "zzz"}).ok());
    EXPECT_EQ(default_for("application/pdf"), "com.veltrima.suite.pdf.desktop");
    EXPECT_EQ(default_for("application/hwp+zip"), "com.veltrima.suite.writer.desktop");
    EXPECT_EQ(default_for("application/x-hancell"), "com.veltrima.suite.spread.desktop");
    auto query = desktop_assoc_query({"pdf", "docx", "zzz"});
    EXPECT_EQ(query("pdf", AssocString::ProgId), "com.veltrima.suite.pdf.desktop");
    EXPECT_EQ(query("zzz", AssocString::ProgId), std::nullopt);

    remove_from_desktop(env);
    EXPECT_FALSE(installed_on_desktop(env));
    // The user's PDF program is back, not just ours gone, so the earlier default has to survive
    // both the second registration and the change of defaults.
    EXPECT_EQ(default_for("application/pdf"), "other.desktop");
    EXPECT_EQ(users_files(), before);
}

TEST_F(Desktop, TheUsersLaterChangesStayWhenOurDefaultsAreTakenBack) {
    ASSERT_TRUE(install_on_desktop(env).ok());
    ASSERT_TRUE(make_default_on_desktop(env, {"pdf", "hwpx"}).ok());
    // The user picks a program for another type afterwards.
    std::string list = slurp(root / "config/mimeapps.list");
    // 23 is the length of the heading with its line feed, 22 + 1, so the new line becomes the
    // first one of that section.
    list.insert(list.find("[Default Applications]\n") + 23, "image/png=viewer.desktop;\n");
    spill(root / "config/mimeapps.list", list);

    // The list has changed since our defaults were written, so putting back an old copy would lose
    // the image/png line. Our entries have to be taken out one by one: pdf returns to
    // other.desktop, and hwpx, which had no default before, loses its line.
    remove_from_desktop(env);
    std::string now = slurp(root / "config/mimeapps.list");
    EXPECT_EQ(now.find("com.veltrima.suite"), std::string::npos) << now;
    // The line feeds at both ends make this match a whole line, so other.desktop must be the
    // single entry left for PDF.
    EXPECT_NE(now.find("\napplication/pdf=other.desktop;\n"), std::string::npos) << now;
    EXPECT_NE(now.find("\nimage/png=viewer.desktop;\n"), std::string::npos) << now;
    // The heading is part of the text searched for, which shows that the line still stands in its
    // own section.
    EXPECT_NE(now.find("[Added Associations]\ntext/plain=other.desktop;\n"), std::string::npos) << now;
}

// The maps must have the same keys, so a newly created file fails the test just as a changed one
// does.
TEST_F(Desktop, RemovingWhatWasNeverRegisteredChangesNothing) {
    const auto before = users_files();
    remove_from_desktop(env);
    EXPECT_EQ(users_files(), before);  // no cache made where there was none
}

}  // namespace
