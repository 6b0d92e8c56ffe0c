// The open check, the file record and the register operations that touch the file system, on real
// temporary trees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fake_app.hpp"
#include "lib/kova_native.hpp"
#include "temp_tree.hpp"

using namespace kova::native;
using kova::fw::test::FakeApp;

namespace {

// The first three texts stand before the path, while kMissing follows it, so the two kinds of
// message are built in opposite order.
const std::string kNoOpen = "이 파일은 열 수 없습니다: ";
const std::string kNotFile = "파일이 아닙니다: ";
const std::string kNetwork = "네트워크 경로는 [열기]로 직접 골라야 합니다: ";
const std::string kMissing = ": No such file or directory (os error 2)";

// Builds the plugin's app over a temporary tree whose app data folder already exists. The tree is
// declared before the app, so the app is destroyed first, while its folders are still there.
class OpenCheck : public ::testing::Test {
protected:
    OpenCheck() {
        tree.dir("data/com.veltrima.suite");
        app = std::make_unique<FakeApp>([](kova::fw::AppBuilder& b) { b.plugin(make_kova_native_plugin()); });
    }
    Allowed& allowed() { return app->app->state<Allowed>(); }
    Outcome check(const std::string& path) { return check_import_uri(*app->app, path); }
    // As the host notes this user's recent list at start.
    void recent(const std::string& path) { remember_recent_path(*app->app, path); }

    test::TempTree tree;
    std::unique_ptr<FakeApp> app;
};

TEST_F(OpenCheck, EachTestInItsOrder) {
    std::string report = tree.file("docs/REPORT.DOCX", "abc");
    std::string in_temp = tree.file("data/com.veltrima.suite/out/x.bin", "1");
    std::string in_sibling = tree.file("data/com.veltrima.suite2/x.bin", "1");
    std::string outside = tree.file("docs/out.bin", "1");
    std::string link_out = tree.link("data/com.veltrima.suite/link.bin", outside);
    std::string recorded = tree.file("docs/recorded.bin", "1");
    std::string exact = tree.file("docs/exact.bin", "1");
    // One file is entered by key only and the other by canonical path only, so each way into the
    // register is proved without the other.
    allowed().add_key(recorded);
    allowed().allow_path(tree.canonical(exact));
    std::string listed = tree.file("docs/listed.md", "1");
    std::string listed_uri = "file://" + tree.root + "/docs/listed%20uri.md";
    tree.file("docs/listed uri.md", "1");
    std::string innocent = tree.link("docs/innocent.md", outside);  // on the list, yet names a .bin
    // The file is never created, but its path goes on the recent list. That sets it apart from
    // missing.docx below, which is not listed and so gets the general refusal without the system's
    // reason.
    std::string listed_missing = tree.root + "/docs/listed-missing.docx";
    for (const auto& p : {listed, listed_uri, innocent, listed_missing}) recent(p);
    // The length 4 is needed: the literal starts with a NUL, and without a count std::string would
    // stop there and append nothing.
    const std::string with_nul = recorded + std::string("\0.md", 4);

    struct {
        std::string path;
        std::string error;  // empty: passes
    } cases[] = {
        {report, kNoOpen + report},                          // a supported extension alone admits nothing
        {listed, ""},                                        // on the recent list as it stood at start
        {tree.root + "/docs/listed uri.md", ""},            // listed as a file URI
        {innocent, kNoOpen + innocent},                      // judged by the file the link reaches
        {listed_missing, listed_missing + kMissing},         // listed and gone: the reason shows
        {with_nul, kNoOpen + with_nul},                      // a NUL anywhere, even behind a recorded key
        {in_temp, ""},                                       // inside the app temp folder
        {in_sibling, kNoOpen + in_sibling},                  // a sibling whose name begins with the folder's
        {outside, kNoOpen + outside},
        {link_out, kNoOpen + link_out},                      // a link inside leading out of it
        {recorded, ""},                                      // a recorded key
        {tree.root + "/docs/./exact.bin", ""},              // the recorded exact path, spelled otherwise
        {"//srv/share/a.docx", kNetwork + "//srv/share/a.docx"},  // refused before it is opened
        {tree.root + "/docs/missing.docx", kNoOpen + tree.root + "/docs/missing.docx"},  // nothing told
    };
    // All cases share one app, and a check that passes enters its file in the register. A file
    // that passes here must therefore not be expected to fail in a later row.
    for (const auto& c : cases) {
        Outcome r = check(c.path);
        EXPECT_EQ(r.ok(), c.error.empty()) << c.path << ": " << r.error();
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST_F(OpenCheck, RecordedNetworkKeyPassesTheCheckButStillNeedsAFile) {
    // The key is added with a trailing slash and looked up without one; both reduce to the same
    // key. The check then goes on to the file itself, so the error is the system's own and not the
    // network refusal.
    allowed().add_key("//srv/share/a.docx/");
    Outcome r = check("//srv/share/a.docx");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "//srv/share/a.docx" + kMissing);
}

TEST_F(OpenCheck, FileRecord) {
    std::string report = tree.file("docs/REPORT.DOCX", "abc");
    recent(report);
    // This interval encloses the one in the record, so the truncated values keep their order: 1.9
    // ms inside 2.1 ms gives 1 against 2.
    auto before = std::chrono::steady_clock::now();
    Outcome r = check(report);
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    ASSERT_TRUE(r.ok()) << r.error();
    const Json& rec = r.value();
    EXPECT_EQ(rec["path"], tree.canonical(report));
    EXPECT_EQ(rec["name"], "REPORT.DOCX");
    EXPECT_EQ(rec["size"], 3u);
    EXPECT_EQ(rec["mime"], "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(rec["writable"], true);
    EXPECT_TRUE(rec["ms"].is_number_unsigned());
    EXPECT_LE(rec["ms"].get<uint64_t>(), static_cast<uint64_t>(spent));  // whole milliseconds, truncated
    // Keys in byte order, exactly six.
    std::vector<std::string> keys;
    for (auto it = rec.begin(); it != rec.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mime", "ms", "name", "path", "size", "writable"}));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test on the serialized text.
    EXPECT_EQ(rec.dump().rfind("{\"mime\":", 0), 0u);
    // Entered in the register by its canonical path and display key.
    EXPECT_TRUE(allowed().is_allowed_path(tree.canonical(report)));
    // A display key is made from text and a canonical path from the file system. This name has no
    // link or odd bytes in it, so the same string serves for both.
    EXPECT_TRUE(allowed().is_allowed_key(tree.canonical(report)));
}

// The expected types follow the text after the last dot, or the whole name when there is no dot.
// So a file called pdf is application/pdf here, although path_extension finds no extension in
// /d/pdf. An unlisted ending such as odt, or an empty one, gives an empty type and not an error.
TEST_F(OpenCheck, MimeFollowsTheNameNotTheOpenCheckExtension) {
    struct {
        std::string name, mime;
    } cases[] = {
        {".md", "text/markdown"},  // no extension for the open check, admitted here by the temp folder
        {"pdf", "application/pdf"},
        {"a.", ""},
        {"x.odt", ""},
        {"Notes.TXT", "text/plain"},
        {"t.hwp", "application/x-hwp"},
    };
    for (const auto& c : cases) {
        // The files are created without content, which is why a size of 0 is expected of every
        // one.
        std::string path = tree.file("data/com.veltrima.suite/" + c.name);
        Outcome r = check(path);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
        EXPECT_EQ(r.value()["mime"], c.mime) << c.name;
        EXPECT_EQ(r.value()["size"], 0u);
    }
}

TEST_F(OpenCheck, ReadOnlyFileIsNotWritable) {
    std::string ro = tree.file("docs/ro.pdf", "%PDF");
    recent(ro);
    // permissions() replaces the whole mode by default, so the file ends as 0440 with no write bit
    // for anyone. It stays readable, because the check must still succeed and differ only in the
    // writable flag.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    Outcome r = check(ro);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["writable"], false);
}

TEST_F(OpenCheck, FailuresLeaveTheRegisterUnchanged) {
    // A folder with a supported extension, put on the recent list, gets through the admission
    // tests and fails only because it is not a regular file.
    std::string folder = tree.dir("docs/x.docx");
    recent(folder);
    recent(tree.root + "/docs/missing.docx");
    // The snapshots are taken after the recent entries are made, so any difference at the end
    // comes from the three failed checks: a folder, a missing file and a file that is not
    // admitted.
    auto keys = allowed().keys();
    auto paths = allowed().paths();
    Outcome r = check(folder);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNotFile + folder);
    EXPECT_FALSE(check(tree.root + "/docs/missing.docx").ok());
    EXPECT_FALSE(check(tree.file("docs/other.bin")).ok());
    EXPECT_EQ(allowed().keys(), keys);
    EXPECT_EQ(allowed().paths(), paths);
}

TEST_F(OpenCheck, LinkGivesAndRecordsItsTarget) {
    std::string target = tree.file("docs/target.docx", "12345");
    std::string link = tree.link("docs/link.docx", target);
    recent(link);
    Outcome r = check(link);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["path"], tree.canonical(target));
    EXPECT_EQ(r.value()["name"], "target.docx");
    EXPECT_EQ(r.value()["size"], 5u);
    EXPECT_TRUE(allowed().is_allowed_path(tree.canonical(target)));
    // Being on the recent list got the link through, but that list is apart from the keys: only
    // the target is entered. Registering the link's own text would keep admitting it after it was
    // pointed at another file.
    EXPECT_FALSE(allowed().is_allowed_key(link));
}

TEST_F(OpenCheck, AppTempFolder) {
    std::string inside = tree.file("data/com.veltrima.suite/a.bin");
    std::string sibling = tree.file("data/com.veltrima.suite2/a.bin");
    kova::fw::App& a = *app->app;
    EXPECT_TRUE(is_in_app_temp_dir(a, inside));
    EXPECT_TRUE(is_in_app_temp_dir(a, tree.temp));
    // The text leaves the folder and enters it again, so the answer has to come from the resolved
    // path and not from comparing prefixes.
    EXPECT_TRUE(is_in_app_temp_dir(a, tree.temp + "/../com.veltrima.suite/a.bin"));
    EXPECT_FALSE(is_in_app_temp_dir(a, sibling));
    // The text lies under the folder, but a file that does not exist cannot be resolved, and the
    // answer is then no.
    EXPECT_FALSE(is_in_app_temp_dir(a, tree.temp + "/missing.bin"));
    EXPECT_FALSE(is_in_app_temp_dir(a, "/" + inside));  // two leading slashes: a network form
    EXPECT_EQ(*allowed().temp_root(), tree.canonical(tree.temp));
}

TEST(AppTempRoot, UnresolvableRootIsTriedAgainLater) {
    test::TempTree tree;
    FakeApp app([](kova::fw::AppBuilder& b) { b.plugin(make_kova_native_plugin()); });
    std::string file = tree.file("data/com.veltrima.suite/a.bin");
    // Moving the folder away makes the root unresolvable during the first question. That failure
    // must not be stored: the same app has to answer yes once the folder is back, or one early
    // miss would shut the temp folder out until restart.
    std::filesystem::rename(tree.temp, tree.data + "/away");
    EXPECT_FALSE(is_in_app_temp_dir(*app.app, tree.data + "/away/a.bin"));
    // A null pointer means the root has not been resolved yet, so callers have to test it before
    // dereferencing.
    EXPECT_EQ(app.app->state<Allowed>().temp_root(), nullptr);
    std::filesystem::rename(tree.data + "/away", tree.temp);
    EXPECT_TRUE(is_in_app_temp_dir(*app.app, file));
}

TEST_F(OpenCheck, PickedPathIsAdmittedByItsOwnTextAndItsCanonicalForm) {
    std::string file = tree.file("docs/p.bin");
    // The detour through .. makes this text differ from the canonical path, so the text and the
    // resolved form are looked up separately below.
    std::string spelled = tree.root + "/docs/../docs/p.bin";
    remember_picked_path(*app->app, spelled);
    EXPECT_TRUE(allowed().is_allowed_key(spelled));
    EXPECT_TRUE(allowed().is_allowed_key(tree.canonical(file)));
    EXPECT_TRUE(allowed().is_allowed_path(tree.canonical(file)));
    EXPECT_TRUE(check(spelled).ok());

    auto paths = allowed().paths();
    std::string gone = tree.root + "/docs/gone.bin";
    // A missing file has no canonical form. Its text is still entered as a key, while the set of
    // paths stays as it was.
    remember_picked_path(*app->app, gone);
    EXPECT_TRUE(allowed().is_allowed_key(gone));
    EXPECT_EQ(allowed().paths(), paths);
}

TEST(SupportedExtensions, FromTheFileTypeTable) {
    auto shipped = parse_supported_extensions(kDefaultFileTypeTable);
    // The entry count and the byte length on the following lines pin the built-in table, so a
    // change that adds or drops an extension has to update both numbers.
    EXPECT_EQ(shipped.size(), 54u);
    for (const char* ext : {"hwp", "docx", "md", "jtd", "hml", "cell", "xlsb", "tsv", "show", "thmx", "pdf"}) EXPECT_TRUE(shipped.count(ext)) << ext;
    EXPECT_EQ(kDefaultFileTypeTable.size(), 7197u);

    // Entries without a string under ext are skipped one by one and do not spoil the rest. DocX is
    // lowered to docx, while Ä stays because only A to Z are folded.
    auto odd = parse_supported_extensions(R"([{"ext":"DocX"},{"ext":5},"md",{"other":true},{"ext":"Ä"}])");
    EXPECT_EQ(odd, (std::unordered_set<std::string>{"docx", "Ä"}));
    // The root must be an array, and text that does not parse, like the unclosed array after it,
    // gives an empty set and no exception.
    EXPECT_TRUE(parse_supported_extensions(R"({"ext":"md"})").empty());
    EXPECT_TRUE(parse_supported_extensions("[{\"ext\":\"md\"}").empty());
}

TEST(SupportedExtensions, TheTableThePluginWasBuiltWith) {
    test::TempTree tree;
    NativeOptions options;
    // The option replaces the built-in table and does not extend it: bin becomes supported and
    // docx stops being so.
    options.file_type_table = R"([{"ext":"bin"}])";
    FakeApp app([&](kova::fw::AppBuilder& b) { b.plugin(make_kova_native_plugin(options)); });
    // Both files go on the recent list, so the extension is the only thing that can separate the
    // two results.
    for (const char* name : {"docs/a.bin", "docs/a.docx"}) remember_recent_path(*app.app, tree.file(name));
    EXPECT_TRUE(check_import_uri(*app.app, tree.root + "/docs/a.bin").ok());
    EXPECT_FALSE(check_import_uri(*app.app, tree.root + "/docs/a.docx").ok());
}

}  // namespace
