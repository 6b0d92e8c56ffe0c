/*
 * Exercises the registry hive against real files: the tests create keys and values through Hive
 * and Key, then check results, error codes and the file on disk. The fixture hands out a path that
 * does not exist yet, so the first change has to build the store and its folder. Failures are
 * compared as plain numbers through code(). Further Hive objects on the same file stand in for
 * other processes, as they do not share the first one's HiveData. The tests that go through
 * current_user() point XDG_DATA_HOME at the fixture's folder first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "registry.hpp"

using namespace kova::registry;
namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so runs side by side do not share a
    // store; anything left by an earlier run under that name is removed first.
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("registry-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        file = dir / "registry" / "current-user.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir, file;
};

// Flattens a result to a number that fits EXPECT_EQ and the case tables. A Status matches this
// template too, and 0 can stand for success because the error codes compared here are nonzero.
template <class T>
int code(const Result<T>& r) { return r.ok() ? 0 : static_cast<int>(r.error().code); }

}  // namespace

TEST_F(RegistryTest, KeysAndValuesKeepTheirCaseAndMatchWithoutIt) {
    Hive hive(file);
    // The store is empty at this point, so create() has to make every parent on the way down.
    auto key = hive.create("Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command");
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(code(key->set("", "\"/opt/kova\" \"%1\"")), 0);
    auto again = hive.open("software\\CLASSES\\kova.suite.DOCX\\Shell\\Open\\Command");
    ASSERT_TRUE(again);
    // path() gives the spelling stored at creation, not the one passed to open().
    EXPECT_EQ(again->path(), "Software\\Classes\\KOVA.Suite.docx\\shell\\open\\command");
    EXPECT_EQ(again->get("").value(), "\"/opt/kova\" \"%1\"");

    auto apps = hive.create("Software\\RegisteredApplications").value();
    EXPECT_EQ(code(apps.set("KOVA Suite", "first")), 0);
    EXPECT_EQ(code(apps.set("kova suite", "second")), 0);  // the same value, its first spelling kept
    EXPECT_EQ(apps.get("KOVA SUITE").value(), "second");
    EXPECT_EQ(apps.value_names().value(), std::vector<std::string>{"KOVA Suite"});
    // An empty string is a stored value: get() succeeds with it, where a missing value gives
    // kNotFound.
    EXPECT_EQ(code(apps.set("Empty", "")), 0);
    EXPECT_EQ(apps.get("empty").value(), "");

    // Another hive object on the same file (another process) sees all of it; a key outlives its hive object.
    auto kept = Hive(file).open("Software\\RegisteredApplications");
    // The temporary Hive is gone by this line; the key works on because it shares ownership of the
    // HiveData.
    EXPECT_EQ(kept.value().get("KOVA Suite").value(), "second");
}

TEST_F(RegistryTest, EnumerationOrder) {
    Hive hive(file);
    auto key = hive.create("K").value();
    for (const char* sub : {"beta", "Alpha", "gamma", "Delta"}) ASSERT_TRUE(key.create(sub));
    for (const char* name : {"z", "A", "m"}) ASSERT_EQ(code(key.set(name, name)), 0);
    // Plain byte order would give Alpha, Delta, beta, gamma, since capitals sort before small
    // letters; ignoring case puts beta second.
    EXPECT_EQ(key.subkeys().value(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_EQ(key.value_names().value(), (std::vector<std::string>{"z", "A", "m"}));
    EXPECT_EQ(hive.root().subkeys().value(), std::vector<std::string>{"K"});
}

TEST_F(RegistryTest, FailuresCarryTheSystemCodes) {
    Hive hive(file);
    auto key = hive.create("A\\B\\C").value();
    auto a = hive.open("A").value();
    // The calls run while the table is being built, from top to bottom, so each row must leave
    // A\B\C intact for the next ones. B is refused by remove_key because C lies beneath it. The
    // last three paths each yield an empty name when split.
    struct Case {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"open missing", code(hive.open("A\\X")), kNotFound},
        {"open in an empty store", code(Hive(dir / "none.json").open("A")), kNotFound},
        {"read missing value", code(key.get("nope")), kNotFound},
        {"remove missing value", code(key.remove_value("nope")), kNotFound},
        {"remove missing key", code(a.remove_key("X")), kNotFound},
        {"remove missing tree", code(a.remove_tree("X")), kNotFound},
        {"remove key with subkeys", code(a.remove_key("B")), kAccessDenied},
        {"empty name", code(hive.open("A\\\\B")), kInvalidParameter},
        {"leading separator", code(hive.create("\\A")), kInvalidParameter},
        {"trailing separator", code(hive.open("A\\")), kInvalidParameter},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(make_error(kAccessDenied).message, "Access is denied. (os error 5)");
    EXPECT_TRUE(hive.open("A\\B\\C"));  // the refused removals removed nothing
}

TEST_F(RegistryTest, TreesGoWholeAndLeaveDeadHandles) {
    Hive hive(file);
    auto c = hive.create("A\\B\\C").value();
    ASSERT_EQ(code(c.set("v", "1")), 0);
    ASSERT_TRUE(hive.create("A\\B2"));
    auto a = hive.open("A").value();
    ASSERT_EQ(code(a.remove_tree("B")), 0);
    EXPECT_EQ(code(hive.open("A\\B")), kNotFound);
    // B2 survives though its name starts with B: removal goes by whole names, not by a text
    // prefix.
    EXPECT_EQ(a.subkeys().value(), std::vector<std::string>{"B2"});
    // c was opened before the removal, so it answers kKeyDeleted, where a new open of a missing
    // key gets kNotFound.
    EXPECT_EQ(code(c.get("v")), kKeyDeleted);
    EXPECT_EQ(code(c.set("v", "2")), kKeyDeleted);
    EXPECT_EQ(code(c.create("D")), kKeyDeleted);  // a dead handle never brings its key back
    EXPECT_EQ(code(hive.open("A\\B")), kNotFound);

    ASSERT_EQ(code(a.set("x", "y")), 0);
    ASSERT_EQ(code(a.remove_tree("")), 0);  // no subkey: the key is emptied but stays
    EXPECT_TRUE(a.subkeys().value().empty());
    EXPECT_TRUE(a.value_names().value().empty());
    EXPECT_TRUE(hive.open("A"));
    ASSERT_EQ(code(a.remove_value("x")), kNotFound);
    // This succeeds because remove_tree("") has already taken B2 away; with a subkey left the
    // answer would be kAccessDenied.
    ASSERT_EQ(code(hive.root().remove_key("A")), 0);
    EXPECT_EQ(code(a.subkeys()), kKeyDeleted);
}

TEST_F(RegistryTest, DeniedKeysRefuseEverythingBeneathThem) {
    Hive setup(file);
    ASSERT_EQ(code(setup.create("Software\\Classes\\X").value().set("", "kept")), 0);
    // Denials belong to the Hive object, not to the file: setup still reads the same store, and so
    // can show at the end that the refused calls left the value alone.
    Hive denied(file);
    denied.deny("Software\\Classes");
    // Removing Software would take the denied Classes with it, so a denial also blocks remove_tree
    // on the keys above.
    struct Case {
        const char* what;
        int got;
    } cases[] = {
        {"open", code(denied.open("Software\\Classes"))},
        {"open below", code(denied.open("Software\\Classes\\X"))},
        {"create below", code(denied.create("Software\\Classes\\Y"))},
        {"remove the tree above it", code(denied.root().remove_tree("Software"))},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, kAccessDenied) << c.what;
    // The parent may still list the name of a denied key.
    EXPECT_EQ(denied.open("Software").value().subkeys().value(), std::vector<std::string>{"Classes"});
    EXPECT_EQ(denied.create("Software\\Other").ok(), true);  // only whole names match
    EXPECT_EQ(setup.open("Software\\Classes\\X").value().get("").value(), "kept");
}

TEST_F(RegistryTest, TheTestSwitchNamesDeniedKeys) {
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Hive::deny_in_current_user("Software\\Classes;Software\\RegisteredApplications");
    Hive hive = Hive::current_user();
    // The list is taken when current_user() is called: clearing it here leaves hive refusing both
    // keys, while the hive made at the end of the test refuses neither.
    Hive::deny_in_current_user("");
    EXPECT_EQ(hive.file(), dir / "com.veltrima.suite" / "registry" / "current-user.json");
    EXPECT_EQ(code(hive.create("Software\\Classes\\.docx")), kAccessDenied);
    EXPECT_EQ(code(hive.create("Software\\RegisteredApplications")), kAccessDenied);
    EXPECT_EQ(code(hive.create("Software\\VELTRIMA")), 0);
    EXPECT_EQ(code(Hive::current_user().create("Software\\Classes")), 0);
}

TEST_F(RegistryTest, ANewUserProfileHasItsClassesKey) {
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Hive hive = Hive::current_user();
    EXPECT_TRUE(hive.open("Software\\Classes"));  // before anything was written
    // Opening Software\Classes answers from the new-profile default and does not create the file;
    // the listing below shows the key still there after the first change.
    EXPECT_FALSE(fs::exists(hive.file()));
    ASSERT_TRUE(hive.create("Software\\RegisteredApplications"));
    EXPECT_EQ(hive.open("Software").value().subkeys().value(), (std::vector<std::string>{"Classes", "RegisteredApplications"}));
    // A hive made from a path has user_profile false by default, so it starts without
    // Software\Classes.
    EXPECT_EQ(code(Hive(dir / "plain.json").open("Software")), kNotFound);
}

TEST_F(RegistryTest, WritesAreWholeFilesReplacedInPlace) {
    Hive hive(file);
    ASSERT_EQ(code(hive.create("A").value().set("v", "1")), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner
    // here, and owner access alone for the folder below.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    // A damaged store is refused and left for inspection, never overwritten.
    { std::ofstream(file, std::ios::trunc) << "{\"keys\": {"; }
    // The same Hive object notices the damage because its calls read the file again instead of
    // trusting what they saw earlier.
    EXPECT_EQ(code(hive.open("A")), kCorrupt);
    EXPECT_EQ(code(hive.create("B")), kCorrupt);
    EXPECT_EQ(code(hive.root().set("x", "y")), kCorrupt);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"keys\": {");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    // K must exist before the threads start, since open() does not create it.
    ASSERT_TRUE(Hive(file).create("K"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Hive hive(file);  // each its own lock descriptor, like separate processes
            auto key = hive.open("K").value();
            // A set rewrites the whole store, so two overlapping sets without the lock would drop
            // a value. The names are distinct, such as v2-7, which makes 4 * 25 = 100 at the end.
            for (int i = 0; i < 25; ++i) ASSERT_EQ(code(key.set("v" + std::to_string(t) + "-" + std::to_string(i), "x")), 0);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(Hive(file).open("K").value().value_names().value().size(), 100u);
}

TEST_F(RegistryTest, ABatchWritesOnceAndOthersWaitForIt) {
    Hive hive(file);
    ASSERT_TRUE(hive.create("K"));
    // A new Hive does not share the batch, so this is called once the batch has ended; inside it,
    // the call would wait for the lock its own thread holds.
    auto on_disk = [&] { return Hive(file).open("K").value().value_names().value().size(); };
    // Declared outside the block because the writer finishes only after the batch ends; joining it
    // before commit() would wait forever.
    std::thread other;
    {
        Hive::Batch batch(hive);
        Hive::Batch nested(hive);  // takes nothing: the open batch holds it all
        auto key = hive.open("K").value();
        for (int i = 0; i < 50; ++i) ASSERT_EQ(code(key.set("v" + std::to_string(i), "x")), 0);
        // Reads on the batch's own thread see its 50 values before they reach the file.
        EXPECT_EQ(key.value_names().value().size(), 50u);
        // Another writer (its own descriptor, like another process) waits for the batch to end.
        other = std::thread([&] { ASSERT_EQ(code(Hive(file).open("K").value().set("late", "y")), 0); });
        // Gives the writer time to reach the lock. The final count does not depend on it, as a
        // writer that starts late adds its value after the commit.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(code(batch.commit()), 0);
    }
    other.join();
    // 50 values from the batch and 1 from the writer: had the writer read the store before the
    // commit, its rewrite would have lost the batch's values.
    EXPECT_EQ(on_disk(), 51u);

    // A batch that ends early (an error returned half-way) keeps what it did.
    {
        // There is no commit() in this block, so the write is left to the destructor.
        Hive::Batch batch(hive);
        ASSERT_EQ(code(hive.create("K2").value().set("a", "1")), 0);
    }
    EXPECT_EQ(Hive(file).open("K2").value().get("a").value(), "1");
}
