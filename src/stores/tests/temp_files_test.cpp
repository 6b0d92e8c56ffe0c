// write_temp, write_temp_b64 and read_temp through the command channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/kova_native.hpp"
#include "store_app.hpp"

using namespace kova;
using namespace kova::stores::test;

namespace {

std::string name_of(const fw::Reply& r) { return fs::path(r.json.get<std::string>()).filename().string(); }

std::string hangul(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "가";
    return s;
}

}  // namespace

TEST(WriteTemp, HeaderNamesAreDecodedAndSanitised) {
    StoreApp s;
    std::string hangul_header;
    for (size_t i = 0; i < 120; ++i) hangul_header += "%EA%B0%80";
    struct Case {
        std::optional<std::string> header;
        std::string stored;
    } cases[] = {
        {"report%20final.docx", "report final.docx"},
        {"a%2Fb.pdf", "a_b.pdf"},
        {"100%.txt", "100%.txt"},
        {"a+b%zz.txt", "a+b%zz.txt"},
        {"%EB%B3%B4%EA%B3%A0%EC%84%9C.hwp", "보고서.hwp"},
        {"%FF.docx", "document"},
        {"%C0%AFx", "document"},     // an overlong '/'
        {"%ED%A0%80x", "document"},  // a lone surrogate
        {"caf\xC3\xA9.txt", "document"},  // a byte outside visible ASCII in the header itself
        {std::nullopt, "document"},
        {"", "document"},
        {"%20%20", "document"},
        {".", "document"},
        {"..", "document"},
        {"...", "document"},
        {"%20.hidden.txt%20", "hidden.txt"},
        {".%20x", " x"},
        {"name.", "name."},
        {"con:1?.txt", "con_1_.txt"},
        {"%09tab.txt", "_tab.txt"},
        {"\ttab.txt", "_tab.txt"},
        {"a%0Ab", "a_b"},
        {"%C2%85x", "_x"},                       // U+0085 is a control character before it is a blank
        {"%E3%80%80a%E3%80%80", "a"},            // ideographic space trimmed
        {"%22%2A%3C%3E%5C%7C%7F", "_______"},
        {std::string(121, 'a'), std::string(120, 'a')},
        {std::string(120, 'b'), std::string(120, 'b')},
        // 120 syllables are 360 bytes, more than a Linux file name holds: cut at 255 bytes, whole characters.
        {hangul_header, hangul(85)},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> headers;
        if (c.header) headers["x-name"] = *c.header;
        auto r = s.raw("write_temp", "body", headers);
        ASSERT_EQ(r.kind, fw::Reply::Kind::Json) << c.header.value_or("<none>") << ": " << r.error;
        EXPECT_EQ(name_of(r), c.stored) << c.header.value_or("<none>");
        EXPECT_EQ(slurp(r.json.get<std::string>()), "body");
    }
}

TEST(WriteTemp, LandsInATimeStampFolderBelowOut) {
    StoreApp s;
    auto r = s.raw("write_temp", "", {{"x-name", "a.docx"}});
    ASSERT_EQ(r.kind, fw::Reply::Kind::Json) << r.error;
    fs::path p = r.json.get<std::string>();
    EXPECT_EQ(p.parent_path().parent_path(), s.temp_root() / "out");
    const std::string stamp = p.parent_path().filename().string();
    EXPECT_TRUE(!stamp.empty() && stamp[0] != '0' && stamp.find_first_not_of("0123456789") == std::string::npos) << stamp;
    EXPECT_TRUE(fs::is_regular_file(p));
    EXPECT_EQ(fs::file_size(p), 0u);  // an empty body is an empty file

    auto j = s.h.f.fake->invoke("main", "write_temp", {{"name", "a.docx"}}).get();
    EXPECT_EQ(said(j), "error:바이트 본문이 필요합니다");
}

TEST(WriteTemp, Base64IsStrict) {
    StoreApp s;
    struct Case {
        std::string data;
        std::optional<std::string> bytes;  // none: refused, nothing written
    } cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"AAA=", std::string(2, '\0')},
        {"QQ==", "A"},
        {"/+8=", "\xFF\xEF"},
        {"AAA", std::nullopt},       // no padding
        {"QR==", std::nullopt},      // stray bits in the last symbol
        {"QUJD\n", std::nullopt},
        {"QU=D", std::nullopt},
        {"QUJD====", std::nullopt},
        {"A===", std::nullopt},
        {"-_8=", std::nullopt},      // the URL alphabet is not the standard one
    };
    for (const auto& c : cases) {
        auto r = s.call("write_temp_b64", {{"name", "b.bin"}, {"data", c.data}});
        if (c.bytes) {
            ASSERT_EQ(r.kind, fw::Reply::Kind::Json) << c.data << ": " << r.error;
            EXPECT_EQ(name_of(r), "b.bin");
            EXPECT_EQ(slurp(r.json.get<std::string>()), *c.bytes) << c.data;
        } else {
            EXPECT_EQ(r.kind, fw::Reply::Kind::Error) << c.data;
            EXPECT_FALSE(r.error.empty());
        }
    }
    // A name that is only dots, from the Base64 writer too.
    EXPECT_EQ(name_of(s.call("write_temp_b64", {{"name", ".."}, {"data", ""}})), "document");
}

TEST(WriteTemp, RefusalsWriteNothing) {
    StoreApp s;
    EXPECT_EQ(s.call("write_temp_b64", {{"name", "x"}, {"data", "AAA"}}).kind, fw::Reply::Kind::Error);
    EXPECT_FALSE(fs::exists(s.temp_root() / "out"));
}

TEST(ReadTemp, ServesTheRootAndRecordedPathsOnly) {
    StoreApp s;
    const std::string content("\0\xFF bytes", 8);
    auto w = s.raw("write_temp", content, {{"x-name", "doc.bin"}});
    ASSERT_EQ(w.kind, fw::Reply::Kind::Json) << w.error;
    EXPECT_EQ(said(s.call("read_temp", {{"path", w.json}})), "bytes:" + content);

    const std::string refused = "error:앱 임시 폴더 밖의 파일은 읽지 않습니다";
    // A sibling folder whose name starts with the root's name is not inside it.
    auto sibling = s.tmp.dir / "data" / "com.veltrima.suite-other" / "x.txt";
    spill(sibling, "x");
    EXPECT_EQ(said(s.call("read_temp", {{"path", sibling.string()}})), refused);
    // A link inside the root that leads out of it is judged by where it leads.
    auto outside = s.tmp.dir / "elsewhere" / "secret.txt";
    spill(outside, "secret");
    fs::create_symlink(outside, s.temp_root() / "out" / "link.txt");
    EXPECT_EQ(said(s.call("read_temp", {{"path", (s.temp_root() / "out" / "link.txt").string()}})), refused);
    // The same file once the bridge has recorded it; by a relative spelling too.
    EXPECT_EQ(said(s.call("read_temp", {{"path", outside.string()}})), refused);
    native::remember_picked_path(s.h.app(), outside.string());
    EXPECT_EQ(said(s.call("read_temp", {{"path", outside.string()}})), "bytes:secret");
    EXPECT_EQ(said(s.call("read_temp", {{"path", (s.tmp.dir / "elsewhere" / ".." / "elsewhere" / "secret.txt").string()}})),
              "bytes:secret");
}

TEST(ReadTemp, OutsideItsRootsOneAnswerWhetherTheFileExistsOrNot) {
    StoreApp s;
    auto w = s.raw("write_temp", "x", {{"x-name", "in.txt"}});
    ASSERT_EQ(w.kind, fw::Reply::Kind::Json) << w.error;
    auto there = s.tmp.file("docs/there.txt");
    auto locked = s.tmp.file("docs/locked.txt");
    ::chmod(locked.c_str(), 0);
    const std::string cut = std::string("\0", 1) + ".txt";
    for (const std::string& path : {there, s.tmp.dir.string() + "/docs/missing.txt", s.tmp.dir.string() + "/nofolder/x.txt",
                                    locked, there + cut, w.json.get<std::string>() + cut}) {
        EXPECT_EQ(said(s.call("read_temp", {{"path", path}})), "error:앱 임시 폴더 밖의 파일은 읽지 않습니다") << path;
    }
}

TEST(StartStores, ClearsWhatAnEarlierRunLeftAndNotesTheRecentListAsStored) {
    StoreApp s;
    spill(s.temp_root() / "out" / "1700000000000" / "report.docx", "an old save's copy");
    auto kept = s.tmp.file("docs/kept.txt");
    fs::create_symlink(kept, s.temp_root() / "out" / "link");
    auto listed = s.tmp.file("docs/listed.md");
    auto later = s.tmp.file("docs/later.md");
    spill(s.data_dir() / "recent.json", fw::Json::array({{{"uri", listed}}, {{"uri", 5}}, "odd"}).dump());

    stores::start_stores(s.h.app());
    EXPECT_TRUE(fs::is_empty(s.temp_root() / "out"));
    EXPECT_EQ(slurp(kept), "docs/kept.txt");

    // Put on the list by a page of this run, a file is not thereby handed over.
    auto import = [&](const std::string& path) {
        return s.h.f.call("main", "plugin:kova-native|import_uri", {{"payload", {{"uri", path}}}}).kind;
    };
    EXPECT_EQ(import(listed), fw::Reply::Kind::Json);
    EXPECT_EQ(import(later), fw::Reply::Kind::Error);
}

TEST(StartStores, TheRecentListTakesOnlyFilesTheOpenCheckLetsThroughSoTheNextStartAdmitsNoOther) {
    StoreApp s;
    auto opened = s.tmp.file("docs/opened.md");
    auto unopened = s.tmp.file("docs/unopened.md");
    auto secret = s.tmp.file("private/secret.docx");
    fs::create_symlink(secret, s.tmp.dir / "docs" / "link.md");
    native::remember_picked_path(s.h.app(), opened);  // as the open dialog hands it over
    const auto put = [&](const std::string& uri) { return said(s.call("recent_put", {{"entry", {{"uri", uri}, {"name", "x"}}}})); };
    EXPECT_EQ(put(opened), "null");
    const std::string refused = "error:열 수 없는 파일은 최근 문서에 넣지 않습니다";
    for (const std::string& uri : {unopened, "file://" + unopened, secret, (s.tmp.dir / "docs" / "link.md").string(),
                                   s.tmp.dir.string() + "/docs/missing.docx", opened + std::string("\0", 1) + ".md",
                                   std::string("//server/share/a.docx")}) {
        EXPECT_EQ(put(uri), refused) << uri;
    }
    EXPECT_EQ(said(s.call("recent_list")), fw::Json::array({{{"name", "x"}, {"uri", opened}}}).dump());

    // The next start, on the same folders: the opened file is admitted, the others are not.
    host::test::HostApp next(bodies(stores::app_store_paths()));
    stores::start_stores(next.app());
    auto import = [&](const std::string& path) { return next.f.call("main", "plugin:kova-native|import_uri", {{"payload", {{"uri", path}}}}).kind; };
    EXPECT_EQ(import(opened), fw::Reply::Kind::Json);
    EXPECT_EQ(import(unopened), fw::Reply::Kind::Error);
    EXPECT_EQ(import(secret), fw::Reply::Kind::Error);
    // A file on the list stays welcome on it in the new run.
    EXPECT_EQ(said(next.f.call("main", "recent_put", {{"entry", {{"uri", opened}}}})), "null");
}

TEST(ReadTemp, FailuresCarryTheSystemText) {
    StoreApp s;
    s.raw("write_temp", "x");  // makes the root
    auto missing = s.call("read_temp", {{"path", (s.temp_root() / "out" / "nope").string()}});
    EXPECT_NE(said(missing).find("No such file"), std::string::npos) << said(missing);
    EXPECT_NE(said(s.call("read_temp", {{"path", ""}})).find("No such file"), std::string::npos);
    // A folder, and a pipe that would otherwise hold the main thread forever.
    auto folder = s.call("read_temp", {{"path", (s.temp_root() / "out").string()}});
    EXPECT_NE(said(folder).find("Is a directory"), std::string::npos) << said(folder);
    auto fifo = s.temp_root() / "out" / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(s.call("read_temp", {{"path", fifo.string()}}).kind, fw::Reply::Kind::Error);
}

TEST(ReadTemp, WithoutARootNothingIsServed) {
    // The root does not exist yet: even a recorded file is refused with the system's text.
    StoreApp s;
    auto doc = s.tmp.file("docs/a.txt");
    native::remember_picked_path(s.h.app(), doc);
    auto r = s.call("read_temp", {{"path", doc}});
    EXPECT_NE(said(r).find("No such file"), std::string::npos) << said(r);
}
