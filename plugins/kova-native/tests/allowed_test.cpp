// The register: what recording enters, what each test admits, under both rule sets, and its locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lib/allowed.hpp"

using namespace kova::native;

namespace {

TEST(AllowedWindows, RecordingEntersTheDisplayKeyAndTheExactPath) {
    Allowed a(PathStyle::Windows);
    a.allow_path("\\\\?\\C:\\Docs\\A.docx");
    // The key loses the verbatim prefix and its capitals, while the path set keeps the prefix; the
    // checks below show both sets answering differently for the same file.
    EXPECT_EQ(a.keys(), std::vector<std::string>{"c:\\docs\\a.docx"});

    EXPECT_TRUE(a.is_allowed_key("C:/Docs/A.DOCX"));
    // The question is normalised like the record: slash direction, case and a trailing separator
    // do not matter for a key.
    EXPECT_TRUE(a.is_allowed_key("c:\\docs\\a.docx\\"));
    EXPECT_FALSE(a.is_allowed_key("\\\\?\\C:\\Docs\\A.docx"));  // the verbatim text was never recorded

    EXPECT_TRUE(a.is_allowed_path("\\\\?\\c:\\Docs\\A.docx"));  // drive letters without case
    EXPECT_TRUE(a.is_allowed_path("\\\\?\\C:\\Docs\\\\A.docx\\"));
    EXPECT_FALSE(a.is_allowed_path("\\\\?\\C:\\docs\\A.docx"));  // names with case
    EXPECT_FALSE(a.is_allowed_path("C:\\Docs\\A.docx"));          // without the prefix it is another path
}

TEST(AllowedWindows, PickedTextIsAdmittedVerbatimToo) {
    Allowed a(PathStyle::Windows);
    // add_key enters the text with its prefix, which allow_path drops from its key, so the two
    // calls leave two different keys.
    a.add_key("\\\\?\\C:\\Docs\\A.docx");  // what a picked path's own text adds
    a.allow_path("\\\\?\\C:\\Docs\\A.docx");
    EXPECT_TRUE(a.is_allowed_key("\\\\?\\C:\\Docs\\A.docx"));
    EXPECT_TRUE(a.is_allowed_key("C:\\Docs\\A.docx"));
}

TEST(AllowedWindows, RecordingTwiceChangesNothing) {
    Allowed a(PathStyle::Windows);
    a.allow_path("\\\\?\\C:\\a.docx");
    // Copies taken after the first recording, to compare with the sets after the repeats.
    auto keys = a.keys();
    auto paths = a.paths();
    a.allow_path("\\\\?\\C:\\a.docx");
    a.allow_path("\\\\?\\c:\\a.docx");  // the same path as a path
    EXPECT_EQ(a.keys(), keys);
    EXPECT_EQ(a.paths(), paths);
}

TEST(AllowedWindows, FolderHoldsARecordedFileStrictlyInside) {
    Allowed a(PathStyle::Windows);
    // An empty register admits no folder, not even a share root.
    EXPECT_FALSE(a.is_allowed_folder("\\\\srv\\share"));
    // Recorded in the verbatim UNC form but asked for in the plain one, so both must come down to
    // the same key.
    a.allow_path("\\\\?\\UNC\\srv\\share\\docs\\a.docx");
    struct {
        const char* folder;
        bool allowed;
    } cases[] = {
        {"\\\\srv\\share\\docs", true},
        {"\\\\srv\\share", true},
        {"//SRV/share/Docs/", true},
        {"\\\\srv\\share\\doc", false},
        {"\\\\srv\\share\\docs\\a.docx", false},
    };
    // The match goes by whole names: "doc" is a prefix of "docs" as text but not a folder above
    // the file, and the file is not inside itself.
    for (const auto& c : cases) EXPECT_EQ(a.is_allowed_folder(c.folder), c.allowed) << c.folder;
}

TEST(AllowedPosix, KeysAndFoldersKeepCase) {
    Allowed a(PathStyle::Posix);
    a.allow_path("/srv/Docs/A.docx");
    EXPECT_TRUE(a.is_allowed_key("/srv/Docs/A.docx/"));
    EXPECT_FALSE(a.is_allowed_key("/srv/docs/a.docx"));  // another file on Linux
    EXPECT_TRUE(a.is_allowed_path("/srv//Docs/./A.docx"));
    EXPECT_FALSE(a.is_allowed_path("/srv/Docs/a.docx"));

    struct {
        const char* folder;
        bool allowed;
    } cases[] = {
        {"/srv/Docs", true}, {"/srv/Docs/", true}, {"/srv", true}, {"/", true},
        {"/srv/Doc", false}, {"/srv/docs", false}, {"/srv/Docs/A.docx", false},
    };
    // The root is the special case, as it already ends in the separator that other folders need
    // added before comparing.
    for (const auto& c : cases) EXPECT_EQ(a.is_allowed_folder(c.folder), c.allowed) << c.folder;
}

TEST(AllowedConcurrency, APathIsNeverSeenWithoutItsKeyAndTheFirstTempRootStays) {
    Allowed a(PathStyle::Posix);
    std::atomic<bool> done{false};
    std::atomic<int> orphans{0};
    std::thread reader([&] {
        while (!done) {
            for (int i = 0; i < 200; ++i) {
                std::string p = "/d/f" + std::to_string(i);
                // The path is asked first. In the other order a recording between the two
                // questions would count as an orphan although both entries arrived together.
                if (a.is_allowed_path(p) && !a.is_allowed_key(p)) ++orphans;
            }
        }
    });
    std::vector<std::thread> writers;
    std::vector<std::string> stored(4);
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // Each writer takes every fourth number, writer 1 taking 1, 5, up to 197, so the four
            // never overlap and 200 distinct paths remain.
            for (int i = w; i < 200; i += 4) a.allow_path("/d/f" + std::to_string(i));
            // Each thread writes its own element of a vector sized beforehand, so this needs no
            // lock.
            stored[w] = a.store_temp_root("/root" + std::to_string(w));
        });
    for (auto& t : writers) t.join();
    // The reader loops until this is set; joining it earlier would hang.
    done = true;
    reader.join();
    EXPECT_EQ(orphans, 0);
    EXPECT_EQ(a.paths().size(), 200u);
    // Whichever writer came first, all four must have been answered with the root that was kept.
    for (const auto& s : stored) EXPECT_EQ(s, *a.temp_root());
}

}  // namespace
