/*
 * Runs the hand-over on a real file system with real processes. The tests write small shell
 * scripts as installers, inspect the folder and file that result, and start one of them to see
 * which arguments arrive. Each test works in its own temporary folder, so an empty folder proves
 * that a refused version left nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "handover.hpp"
#include "rig.hpp"
#include "temp_dir.hpp"

namespace kova::updater {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Handover, WritesIntoAFreshPrivateFolder) {
    rig::TempDir tmp;
    const std::string bytes = "#!/bin/sh\nexit 0\n";
    auto a = write_installer(tmp.path.string(), "1.2.3", rig::as_bytes(bytes));
    // The trailing slash must not end up in the path; the parent folder check below covers the
    // plain form.
    auto b = write_installer(tmp.path.string() + "/", "1.2.3", rig::as_bytes(bytes));
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_NE(*a, *b);  // never the same folder twice
    fs::path file(*a);
    EXPECT_EQ(file.filename(), "KOVA-Suite_1.2.3_setup.exe");
    EXPECT_EQ(file.parent_path().parent_path(), tmp.path);
    EXPECT_EQ(file.parent_path().filename().string().rfind("kova-suite-update-", 0), 0u);
    struct stat dir {}, st {};
    ASSERT_EQ(::lstat(file.parent_path().c_str(), &dir), 0);
    // lstat does not follow links, so the type and mode are those of the entry itself.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(read(file), bytes);
}

TEST(Handover, RefusesVersionsThatAreNoPlainSemver) {
    rig::TempDir tmp;
    // Besides path parts, the list holds near misses: a "v" prefix, a missing patch number, and a
    // trailing space or newline.
    for (const char* bad : {"../../x", "1.2.3/../../evil", "v1.2.3", "1.2", "", "1.2.3 ", "1.2.3\n"}) {
        auto w = write_installer(tmp.path.string(), bad, rig::as_bytes(std::string("x")));
        ASSERT_FALSE(w) << bad;
        EXPECT_EQ(w.error().message, "the release version is not a semantic version");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path));  // nothing made for a refused version
}

TEST(Handover, StartsTheInstallerWithItsArguments) {
    rig::TempDir tmp;
    fs::path record = tmp.path / "args";
    // The script writes to a ".part" file and renames it at the end, so once the record exists it
    // is complete.
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\nmv '" +
                         record.string() + ".part' '" + record.string() + "'\n";
    auto w = write_installer(tmp.path.string(), "2.0.0-rc.1", rig::as_bytes(script));
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_TRUE(start_detached(*w, kInstallerArgs).ok());
    // start_detached does not wait for the script, so the test polls for up to 500 × 10 ms, about
    // 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read(record), "/P\n/UPDATE\n");
    Status missing = start_detached((tmp.path / "missing").string(), kInstallerArgs);
    ASSERT_FALSE(missing.ok());
    // The failed start is reported by the call itself, with the error number as the code.
    EXPECT_EQ(missing.error().code, ENOENT);
}

}  // namespace
}  // namespace kova::updater
