// The note commands through the command channel.
#include <gtest/gtest.h>

#include "file_size_limit.hpp"
#include "store_app.hpp"

using namespace kova;
using namespace kova::stores::test;

namespace {

// The start of the path errors. A path that has segments is appended after ": " exactly as the
// caller gave it; a path without segments gets this text alone.
const std::string kBad = "노트 경로가 올바르지 않습니다";

// Each helper sends one command and flattens the reply into a string, so a single comparison
// covers both kind and content: `null` for a finished write, JSON text for a value, `error:` plus
// the message for a failure. Raw replies appear as `bytes:` plus their content.
struct Notes : StoreApp {
    fs::path store() const { return data_dir() / "notes"; }
    std::string write(const std::string& path, const std::string& text) {
        return said(call("note_write_text", {{"path", path}, {"text", text}}));
    }
    std::string read(const std::string& path) { return said(call("note_read_text", {{"path", path}})); }
    std::string list(const std::string& path) { return said(call("note_list", {{"path", path}})); }
    std::string remove(const std::string& path) { return said(call("note_remove", {{"path", path}})); }
};

}  // namespace

TEST(Notes, PathRules) {
    Notes n;
    // These two sit on either side of the segment length limit: 80 characters pass, 81 do not.
    const std::string s80(80, 's'), s81(81, 's');
    struct Case {
        std::string path;
        bool valid;
    } cases[] = {
        {"/books//abc/", true}, {"books/" + s80, true}, {"...", true}, {"a..b", true}, {".x", true},
        {"A-Z_0.9", true},      {"books/../x", false},  {"./x", false}, {"a b", false}, {"a\\b", false},
        {"a:b", false},         {"책/x", false},        {"books/" + s81, false}, {"x/..", false}, {"a\tb", false},
    };
    // The cases share one store, so the valid paths must not collide. `...`, `a..b` and `.x` show
    // that a dot is an ordinary character and that just the whole segments `.` and `..` are
    // refused.
    for (const auto& c : cases) {
        auto w = n.write(c.path, "t");
        if (c.valid) {
            EXPECT_EQ(w, "null") << c.path;
            EXPECT_EQ(n.read(c.path), "\"t\"") << c.path;
        } else {
            // The message repeats the path as given, not a normalised form, and all five commands
            // tested here must answer alike.
            const std::string text = "error:" + kBad + ": " + c.path;
            EXPECT_EQ(w, text);
            EXPECT_EQ(n.read(c.path), text);
            EXPECT_EQ(n.list(c.path), text);
            EXPECT_EQ(said(n.call("note_read", {{"path", c.path}})), text);
            EXPECT_EQ(n.remove(c.path), text);
        }
    }
    EXPECT_EQ(n.read("books/abc"), "\"t\"");  // /books//abc/ is books/abc
}

TEST(Notes, AnEmptyStore) {
    Notes n;
    // A missing note is `null` to the text reader but the error `not-found` to the byte reader, so
    // callers of the two must test for it differently.
    EXPECT_EQ(n.read("folders.json"), "null");
    EXPECT_EQ(said(n.call("note_read", {{"path", "folders.json"}})), "error:not-found");
    EXPECT_EQ(said(n.call("note_read", {{"path", "books/x1/meta.json"}})), "error:not-found");
    EXPECT_EQ(n.list("books"), "[]");
    EXPECT_EQ(n.list(""), "[]");
    // These paths have no segments and so name the store itself. Listing that is allowed, while
    // writing and removing are refused, each with its own message.
    for (const char* p : {"", "/", "//"}) {
        EXPECT_EQ(n.write(p, "x"), "error:" + kBad) << p;
        EXPECT_EQ(n.remove(p), "error:노트 저장소 전체는 지우지 않습니다") << p;
    }
    // Removing what does not exist counts as success, so a removal can be repeated.
    EXPECT_EQ(n.remove("books/none"), "null");
    EXPECT_FALSE(fs::exists(n.store()));  // created by the first write only
}

TEST(Notes, WriteListReadRemove) {
    Notes n;
    EXPECT_EQ(n.write("books/x1/meta.json", R"({"t":"제목"})"), "null");
    EXPECT_EQ(n.list("books"), R"(["x1"])");
    EXPECT_EQ(n.list("books/x1"), R"(["meta.json"])");
    EXPECT_EQ(n.read("books/x1/meta.json"), R"("{\"t\":\"제목\"}")");
    // Names are written out of order to show that the listing sorts by byte value: `B` (0x42), `_`
    // (0x5F), `a` (0x61), `m` (0x6D). A sort that ignored case would put `a.json` first.
    for (const char* name : {"B.json", "a.json", "_.json", ".hidden"}) n.write(std::string("books/x1/") + name, "1");
    EXPECT_EQ(n.list("books/x1"), R"(["B.json","_.json","a.json","meta.json"])");
    EXPECT_EQ(n.read("books/x1/.hidden"), "\"1\"");  // written and read, never listed
    EXPECT_EQ(n.list("books/x1/meta.json"), "[]");   // a file lists as nothing

    EXPECT_EQ(n.write("books/x1/meta.json", "v2"), "null");  // replaced whole
    EXPECT_EQ(n.read("books/x1/meta.json"), "\"v2\"");

    // The outer slashes add no segments, so this removes the folder `books/x1` with the notes in
    // it, while its parent `books` stays and lists as empty.
    EXPECT_EQ(n.remove("/books/x1/"), "null");
    EXPECT_FALSE(fs::exists(n.store() / "books" / "x1"));
    EXPECT_EQ(n.list("books"), "[]");
    EXPECT_EQ(n.remove("books/x1"), "null");
    EXPECT_TRUE(fs::exists(n.store()));
}

TEST(Notes, TheTemporaryNameBesideTheNote) {
    Notes n;
    n.write("x", "old");
    // A write of `x` goes through `.x.tmp` in the same folder, and that is also a valid note path,
    // so the two can collide.
    n.write(".x.tmp", "a note of that name");
    EXPECT_EQ(n.write("x", "new"), "null");
    EXPECT_EQ(n.read("x"), "\"new\"");
    EXPECT_EQ(n.read(".x.tmp"), "null");  // overwritten by the temporary file, then moved away
    EXPECT_FALSE(fs::exists(n.store() / ".x.tmp"));
}

TEST(Notes, RawAndBase64Bodies) {
    Notes n;
    // The explicit length is needed: without it the string would end at the NUL, after two bytes.
    // The leading 0xFF can't occur in UTF-8, which is what makes the text read below fail.
    const std::string jpeg("\xFF\xD8\0\x01 cover", 9);
    // The header is percent-decoded before the path is split, so `%2F` separates folders just as a
    // plain slash does.
    EXPECT_EQ(said(n.raw("note_write", jpeg, {{"x-path", "books%2Fx1%2Fcover.jpg"}})), "null");
    EXPECT_EQ(said(n.call("note_read", {{"path", "books/x1/cover.jpg"}})), "bytes:" + jpeg);
    EXPECT_EQ(n.read("books/x1/cover.jpg"), "error:stream did not contain valid UTF-8");

    // An undecodable header is answered like an absent one: `%FF` decodes to invalid UTF-8, and
    // the next value carries raw non-ASCII bytes instead of percent escapes.
    EXPECT_EQ(said(n.raw("note_write", "x", {{"x-path", "%FF"}})), "error:x-path 머리글이 없습니다");
    EXPECT_EQ(said(n.raw("note_write", "x", {{"x-path", "caf\xC3\xA9"}})), "error:x-path 머리글이 없습니다");
    EXPECT_EQ(said(n.raw("note_write", "x")), "error:x-path 머리글이 없습니다");
    // This header decodes properly, so the path rules judge the result and the message shows the
    // decoded `a b`.
    EXPECT_EQ(said(n.raw("note_write", "x", {{"x-path", "a%20b"}})), "error:" + kBad + ": a b");
    // The path is valid both as an argument and as a header, which leaves the JSON body as the
    // reason for the refusal.
    EXPECT_EQ(said(n.h.f.fake->invoke("main", "note_write", {{"path", "a"}}, {{"x-path", "a"}}).get()),
              "error:바이트 본문이 필요합니다");

    // Three Base64 digits carry 18 bits, of which two whole bytes are kept: `AAA=` gives two zero
    // bytes. `AAA` below lacks the padding and is refused.
    EXPECT_EQ(said(n.call("note_write_b64", {{"path", "b64.bin"}, {"data", "AAA="}})), "null");
    EXPECT_EQ(said(n.call("note_read", {{"path", "b64.bin"}})), "bytes:" + std::string(2, '\0'));
    // Bad Base64 is reported before a bad path.
    auto both = n.call("note_write_b64", {{"path", "a b"}, {"data", "AAA"}});
    ASSERT_EQ(both.kind, fw::Reply::Kind::Error);
    // The decoder's wording is left open; what matters is that the path message is absent.
    EXPECT_EQ(both.error.find(kBad), std::string::npos) << both.error;
}

TEST(Notes, FoldersAreNotNotes) {
    Notes n;
    n.write("books/x1/meta.json", "{}");
    auto r = n.read("books/x1");
    EXPECT_NE(r.find("Is a directory"), std::string::npos) << r;
    EXPECT_NE(said(n.call("note_read", {{"path", "books"}})).find("Is a directory"), std::string::npos);
    // A folder in the way of a write is not replaced; its content stays.
    EXPECT_EQ(n.write("books/x1", "x").rfind("error:", 0), 0u);
    EXPECT_EQ(n.list("books/x1"), R"(["meta.json"])");
    // The failed replacement must also clean up its temporary file, which would be named `.x1.tmp`
    // here.
    EXPECT_FALSE(fs::exists(n.store() / "books" / ".x1.tmp"));
}

TEST(Notes, AFailedWriteKeepsTheOldNote) {
    Notes n;
    n.write("books/x1/page.json", "old");
    {
        // The limit applies to the whole process, so it is confined to this block. Of the 10000
        // bytes at most 4096 fit, and the write fails after the temporary file has been started.
        FileSizeLimit limit(4096);
        auto w = n.write("books/x1/page.json", std::string(10000, 'n'));
        EXPECT_NE(w.find("error:File too large"), std::string::npos) << w;
    }
    EXPECT_EQ(n.read("books/x1/page.json"), "\"old\"");
    EXPECT_FALSE(fs::exists(n.store() / "books" / "x1" / ".page.json.tmp"));
}

TEST(Notes, LinksInsideTheStoreAreNeverFollowed) {
    Notes n;
    n.write("books/x1/meta.json", "{}");
    auto outside = n.tmp.dir / "outside";
    spill(outside / "precious.txt", "keep");
    // One link stands for a folder in the middle of a path and the other for the note itself,
    // because the two are met at different steps of the walk.
    fs::create_symlink(outside, n.store() / "books" / "link");
    fs::create_symlink(outside / "precious.txt", n.store() / "books" / "file-link");

    EXPECT_EQ(n.read("books/link/precious.txt").rfind("error:", 0), 0u);
    EXPECT_EQ(n.read("books/file-link").rfind("error:", 0), 0u);
    EXPECT_EQ(n.list("books/link"), "[]");
    EXPECT_EQ(n.write("books/link/new.txt", "x").rfind("error:", 0), 0u);
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    // A path that leads through a link is refused, whereas a path whose last segment is a link
    // removes the link, as shown below.
    EXPECT_EQ(n.remove("books/link/precious.txt").rfind("error:", 0), 0u);

    // Removing a link, or a folder holding links, removes the links, never what they lead to.
    EXPECT_EQ(n.remove("books/file-link"), "null");
    EXPECT_EQ(n.remove("books"), "null");
    EXPECT_FALSE(fs::exists(n.store() / "books"));
    // This check comes last so that it covers both the refused removal through the link and the
    // recursive removal of `books`.
    EXPECT_EQ(slurp(outside / "precious.txt"), "keep");
}
