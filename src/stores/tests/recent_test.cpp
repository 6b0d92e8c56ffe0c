// recent_list, recent_put and recent_remove through the command channel.
#include <gtest/gtest.h>

#include "file_size_limit.hpp"
#include "lib/kova_native.hpp"
#include "store_app.hpp"

using namespace kova;
using namespace kova::stores::test;

namespace {

// The tag tells apart two entries with the same uri, showing which of them survived.
fw::Json entry(const std::string& uri, int tag = 0) { return {{"uri", uri}, {"tag", tag}}; }

struct Recent : StoreApp {
    fs::path file() const { return data_dir() / "recent.json"; }
    fw::Json list() {
        auto r = call("recent_list");
        EXPECT_EQ(r.kind, fw::Reply::Kind::Json) << r.error;
        return r.json;
    }
    // A page's put of a file the user opened in this run (the open check lets it through).
    std::string put(fw::Json e) {
        // `recent_put` refuses a file that the open check does not let through, so the path is
        // registered first. Entries without a string uri have no path to register and go on
        // unchanged, which lets tests see how the command refuses them.
        if (e.is_object() && e.contains("uri") && e["uri"].is_string())
            native::remember_picked_path(h.app(), native::file_uri_to_path(e["uri"].get<std::string>()));
        return said(call("recent_put", {{"entry", std::move(e)}}));
    }
    std::string remove(const std::string& uri) { return said(call("recent_remove", {{"uri", uri}})); }
    // The uris (or a mark for elements without one), front to back.
    std::string uris() {
        std::string out;
        // An element without a uri is shown as its own JSON, so `7` stays `7`, while `{"uri":5}`
        // appears as `5`.
        for (const auto& e : list()) out += (out.empty() ? "" : " ") + (e.is_object() && e.contains("uri") ? e["uri"].dump() : e.dump());
        return out;
    }
};

}  // namespace

TEST(RecentList, NoFileReadsEmptyAndCreatesNoFile) {
    Recent r;
    // Listing may create the data folder, since loading makes it when missing, but it must not
    // create `recent.json`.
    EXPECT_EQ(r.list(), fw::Json::array());
    EXPECT_FALSE(fs::exists(r.file()));
}

TEST(RecentList, NewestFirstOneEntryPerUriByteForByte) {
    Recent r;
    EXPECT_EQ(r.put(entry("/a/doc.docx", 1)), "null");
    EXPECT_EQ(r.put(entry("/a/Doc.docx")), "null");    // case counts
    EXPECT_EQ(r.put(entry("\\a\\doc.docx")), "null");  // separators count
    EXPECT_EQ(r.put(entry("/a/doc.docx", 2)), "null");  // moves to the front, the old element is gone
    // Four puts leave three entries: the last one first dropped the tag 1 element with the same
    // uri, then went in at the front. Uris are compared as plain strings, without normalising case
    // or separators.
    auto l = r.list();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], entry("/a/doc.docx", 2));
    EXPECT_EQ(r.uris(), R"("/a/doc.docx" "\\a\\doc.docx" "/a/Doc.docx")");
    EXPECT_EQ(r.remove("/a/Doc.docx"), "null");
    EXPECT_EQ(r.uris(), R"("/a/doc.docx" "\\a\\doc.docx")");
}

TEST(RecentList, KeepsFortyAndCutsHandEditedFiles) {
    Recent r;
    // Entries 0 to 39 fill the list with 39 in front. The next put makes 41, and cutting back to
    // 40 drops the last element, `/d/0`.
    for (int i = 0; i < 40; ++i) r.put(entry("/d/" + std::to_string(i)));
    r.put(entry("/d/new"));
    auto l = r.list();
    ASSERT_EQ(l.size(), 40u);
    EXPECT_EQ(l.front()["uri"], "/d/new");
    EXPECT_EQ(l.back()["uri"], "/d/1");  // "/d/0", the oldest, is gone

    fw::Json many = fw::Json::array();
    for (int i = 0; i < 45; ++i) many.push_back(entry("/h/" + std::to_string(i)));
    // The file is written directly because puts could not produce a list longer than 40.
    spill(r.file(), many.dump());
    EXPECT_EQ(r.list().size(), 45u);  // read whole
    r.remove("/none");
    EXPECT_EQ(r.list().size(), 45u);  // a removal does not cut
    // The put removes the old `/h/0`, leaving 44, inserts the new one to make 45, and then cuts
    // the list to 40.
    r.put(entry("/h/0"));
    EXPECT_EQ(r.list().size(), 40u);
}

TEST(RecentList, HandEditedElementsAndDuplicates) {
    Recent r;
    // Elements that are not objects, or whose uri is missing or not a string, match no uri. Puts
    // and removals therefore carry them along in their places.
    spill(r.file(), R"( [7, {"uri":"/x","n":1}, "text", {"uri":"/x","n":2}, {"uri":5}, {"name":"no uri"}] )");
    EXPECT_EQ(r.put(entry("/y")), "null");
    // Both `/x` elements are still there: a put drops duplicates of its own uri and does not tidy
    // the rest.
    EXPECT_EQ(r.uris(), R"("/y" 7 "/x" "text" "/x" 5 {"name":"no uri"})");
    r.put(entry("/x"));  // both elements with that uri go
    EXPECT_EQ(r.uris(), R"("/x" "/y" 7 "text" 5 {"name":"no uri"})");
    EXPECT_EQ(r.remove("/x"), "null");
    EXPECT_EQ(r.uris(), R"("/y" 7 "text" 5 {"name":"no uri"})");
}

TEST(RecentList, EntriesWithoutAStringUriAreRefusedAndTouchNothing) {
    Recent r;
    r.put(entry("/keep"));
    const std::string before = slurp(r.file());
    // The uri is checked before the list is loaded or saved, so a refusal must leave the file
    // identical byte for byte.
    for (const fw::Json& bad : {fw::Json{{"uri", 5}}, fw::Json("text"), fw::Json::array({"/a"}), fw::Json{{"name", "a"}},
                                fw::Json{{"uri", nullptr}}}) {
        EXPECT_EQ(r.put(bad), "error:uri 가 없습니다") << bad.dump();
    }
    EXPECT_EQ(slurp(r.file()), before);
}

TEST(RecentList, FileIsCompactWithKeysInByteOrder) {
    Recent r;
    // The keys are out of order at both levels, and the uri holds quotes and non-ASCII text, to
    // pin down ordering and escaping together.
    fw::Json e = fw::Json::parse(
        R"({"writable":true,"uri":"/문서/a \"b\".docx","source":"local","size":1234,"openedAt":1734300000000,)"
        R"("name":"a.docx","kind":"writer","cache":"/c","nested":{"z":1,"Z":2,"_":[1.5,-2]}})");
    EXPECT_EQ(r.put(e), "null");
    EXPECT_EQ(slurp(r.file()),
              R"([{"cache":"/c","kind":"writer","name":"a.docx","nested":{"Z":2,"_":[1.5,-2],"z":1},)"
              R"("openedAt":1734300000000,"size":1234,"source":"local","uri":"/문서/a \"b\".docx","writable":true}])");
    EXPECT_EQ(r.remove("/문서/a \"b\".docx"), "null");
    EXPECT_EQ(slurp(r.file()), "[]");
}

TEST(RecentList, InvalidFilesReadAsEmpty) {
    Recent r;
    // The inputs fail at different checks. The thousand balanced brackets are valid JSON and are
    // stopped by the depth limit of 256, while the hundred thousand open ones are already a parse
    // error. The NUL cases append the character separately because a literal would end there.
    for (const std::string& text : {std::string(R"({"uri":"/a"})"), std::string("[1] x"), std::string("\xEF\xBB\xBF[1]"),
                                    std::string("[1,"), std::string("[\"\xFF\"]"), std::string(100000, '['),
                                    std::string(1000, '[') + std::string(1000, ']'), std::string("[1]") + '\0',
                                    std::string("[1]") + '\0' + "x"}) {
        spill(r.file(), text);
        EXPECT_EQ(r.list(), fw::Json::array()) << text.substr(0, 20);
    }
    // Whitespace around the array is valid JSON and must not be mistaken for trailing text.
    spill(r.file(), " \n[1]\t");
    EXPECT_EQ(r.list(), fw::Json::array({1}));
    spill(r.file(), R"({"uri":"/a"})");
    // A put treats the invalid file as an empty list and replaces it, so its old content is lost
    // and the new entry stands alone.
    r.put(entry("/b"));
    EXPECT_EQ(r.list(), fw::Json::array({entry("/b")}));
}

TEST(RecentList, AFailedWriteLeavesTheOldListWhole) {
    Recent r;
    r.put(entry("/old"));
    const std::string before = slurp(r.file());
    {
        // The new list does not fit: the write stops partway, as on a full disk.
        FileSizeLimit limit(4096);
        auto said_put = r.put(fw::Json{{"uri", "/big"}, {"blob", std::string(10000, 'x')}});
        EXPECT_NE(said_put.find("error:File too large"), std::string::npos) << said_put;
    }
    EXPECT_EQ(slurp(r.file()), before);
    // The partly written temporary file is removed after the failure, so it does not linger beside
    // the list.
    EXPECT_FALSE(fs::exists(r.data_dir() / "recent.json.tmp"));

    // The temporary name is taken by something that is not ours to remove.
    spill(r.data_dir() / "recent.json.tmp" / "keep", "");
    EXPECT_EQ(r.put(entry("/new")).rfind("error:", 0), 0u);
    EXPECT_EQ(r.uris(), R"("/old")");
    // Clears the name so that the link below can be created there.
    fs::remove_all(r.data_dir() / "recent.json.tmp");

    // A stale temporary file, or a link planted at the temporary name, is replaced, not written through.
    auto target = r.tmp.dir / "target.txt";
    spill(target, "untouched");
    fs::create_symlink(target, r.data_dir() / "recent.json.tmp");
    EXPECT_EQ(r.put(entry("/new")), "null");
    EXPECT_EQ(slurp(target), "untouched");
    EXPECT_EQ(r.uris(), R"("/new" "/old")");
}

TEST(RecentList, WithoutADataFolder) {
    // Just the data folder fails; the temporary root still works, so the rest of the app can
    // start.
    stores::StorePaths broken{[](fw::App&) -> kova::Result<std::string> { return kova::fail("no folder"); },
                              [](fw::App& app) -> kova::Result<std::string> { return app.app_cache_dir(); }};
    StoreApp s(broken);
    // Registered so that the put gets past the open check and reaches the folder failure.
    native::remember_picked_path(s.h.app(), "/a");
    // Loading turns the missing folder into an empty list, so reading succeeds. The put and the
    // removal also load an empty list, and report the reason when they try to save.
    EXPECT_EQ(said(s.call("recent_list")), "[]");
    EXPECT_EQ(said(s.call("recent_put", {{"entry", entry("/a")}})), "error:no folder");
    EXPECT_EQ(said(s.call("recent_remove", {{"uri", "/a"}})), "error:no folder");
}
