/*
 * Gives document paths to a set of fake windows and checks what each window ends up with: its
 * waiting paths, the event it was sent, its busy flag and the focus. Most cases get their own Host
 * and Files. build() sets the windows and registry entries up first, then open_documents or the
 * open_paths command runs, then outcome() settles the host and takes a snapshot to compare.
 * Further tests pin the page and kind of new windows, the behaviour when creation fails, and the
 * keys from normalize_path by which a path is matched to the window that holds it.
 */
#include <gtest/gtest.h>

#include "world.hpp"

using namespace kova;
using namespace kova::docwin;
using namespace kova::docwin::test;

namespace {
using Queues = std::map<std::string, std::vector<std::string>>;
using Labels = std::set<std::string>;
}  // namespace

// The cases follow the routine's order of choice: a live window that already holds the document,
// then a usable target, then the free document window with the smallest label, then a new window.
// With two paths and one empty doc-1, a.docx goes to doc-1 and makes it busy, so b.xlsx finds
// nothing free and gets doc-21.
TEST(OpenDocuments, RoutesEachPathToItsWindow) {
    struct Case {
        // A Win that gives just a label is a registered, idle document window with no documents.
        // The flags after the label are solo, registered, busy, holds, queued and live, in that
        // order.
        const char* what;
        std::vector<Win> world;
        std::vector<std::string> paths;
        // These stand in the order in which open_documents takes them. An empty one means the
        // caller gave no such wish.
        std::optional<std::string> product, target, exclude;
        Queues queued;  // file names; "/queued" was there before
        Labels told, busy;
        // With several paths this is the window of the last one, as in the case where b.xlsx
        // leaves the focus on doc-21.
        std::string focused;
        // In byte order, so doc-10 comes before doc-2, as '1' sorts before '2'.
        std::vector<std::string> labels;
    } cases[] = {
        {"a document window that shows it comes to the front, nothing queued",
         {{"main", true, true, true, {"a.docx"}}, {"doc-1"}}, {"a.docx"}, {}, {}, {},
         {}, {}, {"main"}, "main", {"doc-1", "main"}},
        {"a Suite window that shows it is handed it again",
         {{"main", false, true, false, {"a.docx"}}, {"doc-1"}}, {"a.docx"}, {}, {}, {},
         {{"main", {"a.docx"}}}, {"main"}, {}, "main", {"doc-1", "main"}},
        {"a link or dot segments name the same document",
         {{"main", false, true, false, {"a.docx"}}}, {"./link.docx"}, {}, {}, {},
         {{"main", {"./link.docx"}}}, {"main"}, {}, "main", {"main"}},
        {"the excluded window is passed over as holder",
         {{"main", false, true, false, {"a.docx"}}, {"doc-1"}}, {"a.docx"}, {}, {}, "main",
         {{"doc-1", {"a.docx"}}}, {"doc-1"}, {"doc-1"}, "doc-1", {"doc-1", "main"}},
        {"two paths, one empty document window: the second gets a new window",
         {{"main", false}, {"doc-1"}}, {"a.docx", "b.xlsx"}, {}, {}, {},
         {{"doc-1", {"a.docx"}}, {"doc-21", {"b.xlsx"}}}, {"doc-1"}, {"doc-1"}, "doc-21", {"doc-1", "doc-21", "main"}},
        {"the same path twice and no window to take it: two new windows",
         {{"main", false}}, {"a.docx", "a.docx"}, {}, {}, {},
         {{"doc-21", {"a.docx"}}, {"doc-22", {"a.docx"}}}, {}, {}, "doc-22", {"doc-21", "doc-22", "main"}},
        {"a target Suite window that has reported takes it beside its others",
         {{"main", false, true, false, {"b.xlsx"}}, {"doc-1"}}, {"a.docx"}, {}, "main", {},
         {{"main", {"a.docx"}}}, {"main"}, {}, "main", {"doc-1", "main"}},
        {"a target that has not reported is not used",
         {{"main", false, false}, {"doc-1"}}, {"a.docx"}, {}, "main", {},
         {{"doc-1", {"a.docx"}}}, {"doc-1"}, {"doc-1"}, "doc-1", {"doc-1", "main"}},
        {"a target that can take it wins over a smaller label",
         {{"doc-1"}, {"doc-5"}}, {"a.docx"}, {}, "doc-5", {},
         {{"doc-5", {"a.docx"}}}, {"doc-5"}, {"doc-5"}, "doc-5", {"doc-1", "doc-5"}},
        {"the smallest label in byte order: doc-10 before doc-2 before main",
         {{"main"}, {"doc-2"}, {"doc-10"}}, {"a.docx"}, {}, {}, {},
         {{"doc-10", {"a.docx"}}}, {"doc-10"}, {"doc-10"}, "doc-10", {"doc-10", "doc-2", "main"}},
        {"busy, waiting, unreported, Suite and excluded windows take nothing",
         {{"doc-1", true, true, true}, {"doc-2", true, true, false, {}, true}, {"doc-3", true, false}, {"doc-4"},
          {"main", false}},
         {"a.docx"}, {}, {}, "doc-4",
         {{"doc-2", {"/queued"}}, {"doc-21", {"a.docx"}}}, {}, {"doc-1"}, "doc-21",
         {"doc-1", "doc-2", "doc-21", "doc-3", "doc-4", "main"}},
        {"a holder whose window is gone counts as none",
         {{"main", false}, {"doc-9", false, true, false, {"a.docx"}, false, false}}, {"a.docx"}, {}, {}, {},
         {{"doc-21", {"a.docx"}}}, {}, {}, "doc-21", {"doc-21", "main"}},
        {"a chosen window that is gone: a new window instead",
         {{"main", false}, {"doc-1", true, true, false, {}, false, false}}, {"a.docx"}, {}, {}, {},
         {{"doc-21", {"a.docx"}}}, {}, {}, "doc-21", {"doc-21", "main"}},
        {"the product plays no part when paths are given",
         {{"main", false}}, {"a.docx"}, "writer", {}, {},
         {{"doc-21", {"a.docx"}}}, {}, {}, "doc-21", {"doc-21", "main"}},
        {"no paths, a product: a new window of it even when one exists",
         {{"main"}}, {}, "writer", {}, {},
         {}, {}, {}, "doc-21", {"doc-21", "main"}},
        {"no paths: the Suite window with the smallest label comes forward",
         {{"main", false, false}, {"doc-3", false, false}, {"doc-4"}}, {}, {}, {}, {},
         {}, {}, {}, "doc-3", {"doc-3", "doc-4", "main"}},
        {"no paths, no Suite window: a new one",
         {{"doc-1"}}, {}, {}, {}, {},
         {}, {}, {}, "doc-21", {"doc-1", "doc-21"}},
        {"no paths, the Suite window is gone: a new one",
         {{"doc-1"}, {"doc-2", false, true, false, {}, false, false}}, {}, {}, {}, {},
         {}, {}, {}, "doc-21", {"doc-1", "doc-21"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that no queue, label counter or folder carries over from one
        // case to the next.
        Files files;
        Host h;
        build(h, files, c.world);
        std::vector<std::string> paths;
        // A text starting with "./" must reach the routine still relative, or the case would not
        // show that relative paths and links are resolved. Other names become absolute paths in
        // the temporary folder.
        for (const auto& p : c.paths) paths.push_back(p.rfind("./", 0) == 0 ? p : files(p));
        std::filesystem::path cwd = std::filesystem::current_path();
        std::filesystem::current_path(files.dir);  // for "./link.docx"
        open_documents(*h.f.app, paths, c.product, c.target, c.exclude);
        // Put back before Files removes the folder at the end of this pass. Otherwise the process
        // would stand in a deleted directory, and the next current_path() call would throw.
        std::filesystem::current_path(cwd);
        Outcome o = outcome(h);
        Queues expected;
        // Queues hold the text that was passed in, not its key: "./link.docx" is expected as
        // written, though it was matched to a.docx. "/queued" passes through files() unchanged
        // because it starts with a slash.
        for (const auto& [label, names] : c.queued)
            for (const auto& n : names) expected[label].push_back(n.rfind("./", 0) == 0 ? n : files(n));
        EXPECT_EQ(o.queued, expected);
        EXPECT_EQ(o.told, c.told);
        EXPECT_EQ(o.busy, c.busy);
        EXPECT_EQ(o.focused, c.focused);
        EXPECT_EQ(o.labels, c.labels);
    }
}

// Paths outrank the product: a.docx with "pdf" still opens index.html. Without paths, "pdf" has a
// page of its own, while "hwp" falls back to index.html but stays a document window. With neither,
// the new window is a Suite window.
TEST(OpenDocuments, NewWindowsAreDocumentWindowsOrTheProductsOrTheSuite) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> product;
        // The page the window is created with, read back from the options the fake layer recorded.
        const char* page;
        bool solo;
    } cases[] = {
        {{"a.docx"}, "pdf", "index.html", true},
        {{}, "pdf", "pdf", true},
        {{}, "hwp", "index.html", true},
        {{}, std::nullopt, "index.html", false},
    };
    for (const auto& c : cases) {
        Files files;
        Host h;
        // The sole window has to be unusable, or the case with a path would fill it and doc-21
        // would never exist.
        build(h, files, {{"doc-1", true, true, true}});  // busy: takes nothing
        std::vector<std::string> paths;
        for (const auto& p : c.paths) paths.push_back(files(p));
        open_documents(*h.f.app, paths, c.product, std::nullopt, std::nullopt);
        // build() leaves the label counter at 20, so the first window made afterwards is doc-21.
        auto w = h.f.fake->window("doc-21");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->options.page, c.page);
        EXPECT_EQ(h.state("doc-21")->solo, c.solo);
        // The entry exists from creation on, but registered stays false until the page sends its
        // first window_state.
        EXPECT_FALSE(h.state("doc-21")->registered);
    }
}

// Both paths are tried even though the first creation fails, hence the same message twice. main is
// a Suite window that does not hold either document, so each path needs a new window.
TEST(OpenDocuments, AWindowThatCannotBeMadeIsReportedAndTheRestGoOn) {
    Files files;
    Host h;
    build(h, files, {{"main", false}});
    // Set after build(), which has to create main itself.
    h.f.fake->fail_creations("no room for a window");
    testing::internal::CaptureStderr();
    open_documents(*h.f.app, {files("a.docx"), files("b.xlsx")}, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kova-app] 창을 만들지 못했습니다: no room for a window\n"
              "[kova-app] 창을 만들지 못했습니다: no room for a window\n");
    // Without paths a failure says nothing.
    testing::internal::CaptureStderr();
    open_documents(*h.f.app, {}, "writer", std::nullopt, std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A failed creation leaves no window behind, and main is untouched.
    EXPECT_EQ(h.labels(), std::vector<std::string>{"main"});
}

// Two spellings of one document must give the same key, or a window that holds it would not be
// found. Dot segments, double slashes, links and relative names are resolved, and a trailing slash
// is dropped. Text that names no existing file comes back unchanged, with its case kept.
TEST(OpenDocuments, TheKeyIsTheCanonicalPathWithItsCaseKept) {
    Files files;
    const std::string a = files("a.docx");
    std::filesystem::path cwd = std::filesystem::current_path();
    // The bare names "a.docx" and "link.docx" are resolved against the working directory.
    std::filesystem::current_path(files.dir);
    struct Case {
        std::string text, key;
    } cases[] = {
        {a, a},
        {files.dir.string() + "/./a.docx", a},
        {files.dir.string() + "/folder.docx/../a.docx", a},
        {files.dir.string() + "//a.docx", a},
        {"a.docx", a},
        {"link.docx", a},
        {"folder.docx/", files("folder.docx")},
        {files("A.DOCX"), files("A.DOCX")},  // another name on this file system: kept as given
        {"/no/such/Ä.DOCX", "/no/such/Ä.DOCX"},
        {"file:///x/a.docx", "file:///x/a.docx"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_path(c.text), c.key) << c.text;
    // Restored while the folder still exists, since the destructor of files removes it when the
    // test ends.
    std::filesystem::current_path(cwd);
}

// The command is called from main, a Suite window that holds a.docx, with an empty doc-1 beside
// it. That makes the flags visible: b.xlsx goes to doc-1 by default and to main with "here", while
// a.docx, which main would otherwise be handed again, goes to doc-1 with "detach".
TEST(OpenPaths, PassesTheCheckedPathsWithHereOrDetach) {
    struct Case {
        const char* what;
        fw::Json args;  // file names are replaced by their paths
        Queues queued;
        // A malformed argument is an error, while a well-formed path that fails the check is
        // dropped and the answer is still null.
        const char* refused;  // part of the refusal, or null for an answer of null
    } cases[] = {
        {"neither: the empty document window", {{"paths", {"b.xlsx"}}}, {{"doc-1", {"b.xlsx"}}}, nullptr},
        {"null flags count as false", {{"paths", {"b.xlsx"}}, {"here", nullptr}, {"detach", nullptr}}, {{"doc-1", {"b.xlsx"}}}, nullptr},
        {"here: the calling Suite window", {{"paths", {"b.xlsx"}}, {"here", true}}, {{"main", {"b.xlsx"}}}, nullptr},
        {"detach: the calling window is passed over as holder", {{"paths", {"a.docx"}}, {"detach", true}}, {{"doc-1", {"a.docx"}}}, nullptr},
        {"detach wins over here", {{"paths", {"b.xlsx"}}, {"here", true}, {"detach", true}}, {{"doc-1", {"b.xlsx"}}}, nullptr},
        {"paths that fail the check are dropped silently",
         {{"paths", {"/no/such.docx", "folder.docx", "notes.xyz", "c.pdf"}}}, {{"doc-1", {"c.pdf"}}}, nullptr},
        {"every path fails: nothing changes", {{"paths", {"/no/such.docx"}}}, {}, nullptr},
        {"a document the user never handed over is dropped", {{"paths", {"~c.pdf"}}}, {}, nullptr},
        {"no paths: nothing changes (no window is shown)", {{"paths", fw::Json::array()}}, {}, nullptr},
        {"paths missing", fw::Json::object(), {}, "missing required key paths"},
        {"a path that is not text", {{"paths", {1}}}, {}, "invalid type: number, expected a string"},
        {"here of the wrong kind", {{"paths", {"b.xlsx"}}, {"here", "yes"}}, {}, "`here`"},
        {"detach of the wrong kind", {{"paths", {"b.xlsx"}}, {"detach", 1}}, {}, "`detach`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        Host h;
        build(h, files, {{"main", false, true, false, {"a.docx"}}, {"doc-1"}});
        fw::Json args = c.args;
        // The case without the key must reach the command without it, so args is indexed only
        // after contains() has confirmed it. Entries that are not text, such as 1, are left alone
        // for the command to refuse.
        if (args.contains("paths") && args["paths"].is_array())
            for (auto& p : args["paths"])
                if (p.is_string()) {
                    // Documents of the recent list, as the host notes it at start; "~" marks one that is not.
                    std::string name = p.get<std::string>();
                    bool listed = name.front() != '~';
                    p = files(listed ? name : name.substr(1));
                    // Missing files, folders and unknown types are remembered too, so those cases
                    // show the other checks dropping them and not their absence from the list.
                    // "~c.pdf" is an existing file that stays unlisted.
                    if (listed) native::remember_recent_path(*h.f.app, p.get<std::string>());
                }
        auto reply = h.f.call("main", "open_paths", args);
        if (c.refused) {
            ASSERT_EQ(reply.kind, fw::Reply::Kind::Error);
            EXPECT_NE(reply.error.find(c.refused), std::string::npos) << reply.error;
            // The refusal names the command as well as the offending argument.
            EXPECT_NE(reply.error.find("open_paths"), std::string::npos) << reply.error;
        } else {
            ASSERT_EQ(reply.kind, fw::Reply::Kind::Json) << reply.error;
            EXPECT_TRUE(reply.json.is_null());
        }
        Outcome o = outcome(h);
        Queues expected;
        for (const auto& [label, names] : c.queued)
            for (const auto& n : names) expected[label].push_back(files(n));
        EXPECT_EQ(o.queued, expected);
        // No case makes or closes a window. Refused calls are held to this too, and their expected
        // queues are empty.
        EXPECT_EQ(o.labels, (std::vector<std::string>{"doc-1", "main"}));
    }
}
