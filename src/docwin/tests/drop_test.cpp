/*
 * Checks the two ways dropped files reach the open routine: a web message with attached objects,
 * and the hand-over by the window layer. Both start from the same set of windows, kWorld, and end
 * in a task, so the tests poll the outcome (queues by label and the focused window) instead of
 * reading it at once. The routes filter differently: the message route opens a file of unknown
 * type, while the window layer drops it. The register of allowed paths is checked too, because a
 * path must be in it before the open starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "drop.hpp"
#include "world.hpp"

using namespace kova;
using namespace kova::docwin;
using namespace kova::docwin::test;

namespace {

using Queues = std::map<std::string, std::vector<std::string>>;

// The open runs in a task: waits until the routine's effect shows, or a few seconds have passed.
Outcome settled(Host& h, const std::function<bool(const Outcome&)>& done) {
    // A steady clock keeps the five-second limit independent of changes to the system time. On
    // timeout the last outcome is returned without a failure here, so the caller's comparison
    // reports what was actually there. A state that already fits returns without any sleep.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Outcome o = outcome(h);
    while (!done(o) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        o = outcome(h);
    }
    return o;
}

AttachedObject file(std::string path) { return {true, std::move(path)}; }

// main: a Suite window that has reported and shows c.pdf; doc-1: an empty document window; doc-2: a
// document window that shows b.xlsx. doc-2 was made last and has the focus.
const std::vector<Win> kWorld = {{"main", false, true, false, {"c.pdf"}}, {"doc-1"}, {"doc-2", true, true, true, {"b.xlsx"}}};

}  // namespace

// The text must equal "kova-drop" exactly: other letter case, a trailing blank or a message
// without text is ignored with status Ok. Failed is kept for a proper message whose objects cannot
// be had. An exact message without a usable file still counts as an open without paths, which
// brings the Suite window forward.
TEST(DroppedFiles, OnlyTheExactDropMessageOpensItsFiles) {
    struct Case {
        const char* what;
        std::optional<WebMessage> message;  // none: delivered without event arguments
        std::string on;                     // the window dropped on
        MessageStatus status;
        Queues queued;  // file names
        std::string focused;
    } cases[] = {
        {"no event arguments", std::nullopt, "doc-1", MessageStatus::Ok, {}, "doc-2"},
        {"posted as JSON", WebMessage{std::nullopt, {{file("a.docx")}}}, "doc-1", MessageStatus::Ok, {}, "doc-2"},
        {"other letter case", WebMessage{"KOVA-drop", {{file("a.docx")}}}, "doc-1", MessageStatus::Ok, {}, "doc-2"},
        {"a trailing blank", WebMessage{"kova-drop ", {{file("a.docx")}}}, "doc-1", MessageStatus::Ok, {}, "doc-2"},
        {"the attached objects cannot be had", WebMessage{"kova-drop", std::nullopt}, "doc-1", MessageStatus::Failed, {}, "doc-2"},
        {"two files on an empty document window: the second to a new one",
         WebMessage{"kova-drop", {{file("a.docx"), file("notes.xyz")}}}, "doc-1", MessageStatus::Ok,
         {{"doc-1", {"a.docx"}}, {"doc-21", {"notes.xyz"}}}, "doc-21"},
        {"nothing attached: the Suite window comes forward", WebMessage{"kova-drop", {{}}}, "doc-1", MessageStatus::Ok, {}, "main"},
        {"no object is a readable file: the same",
         WebMessage{"kova-drop", {{std::nullopt, AttachedObject{false, "x"}, AttachedObject{true, std::nullopt}}}}, "doc-1",
         MessageStatus::Ok, {}, "main"},
        {"unreadable and foreign objects are skipped",
         WebMessage{"kova-drop", {{std::nullopt, AttachedObject{false, "x"}, file("a.docx")}}}, "doc-1", MessageStatus::Ok,
         {{"doc-1", {"a.docx"}}}, "doc-1"},
        {"a folder is opened all the same", WebMessage{"kova-drop", {{file("folder.docx")}}}, "main", MessageStatus::Ok,
         {{"main", {"folder.docx"}}}, "main"},
        {"on a Suite window that has reported: it takes it beside its others",
         WebMessage{"kova-drop", {{file("a.docx")}}}, "main", MessageStatus::Ok, {{"main", {"a.docx"}}}, "main"},
        {"on a document window that shows a document: the empty one takes it",
         WebMessage{"kova-drop", {{file("a.docx")}}}, "doc-2", MessageStatus::Ok, {{"doc-1", {"a.docx"}}}, "doc-1"},
        {"on the window that shows it: it comes forward", WebMessage{"kova-drop", {{file("b.xlsx")}}}, "doc-1",
         MessageStatus::Ok, {}, "doc-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        Host h;
        build(h, files, kWorld);
        // A copy, because the bare names of the table are turned into real paths below. Those
        // paths depend on the Files made for this case, so the table cannot hold them.
        std::optional<WebMessage> message = c.message;
        if (message && message->objects)
            for (auto& o : *message->objects)
                if (o && o->file && o->path && o->path->find('.') != std::string::npos) o->path = files(*o->path);
        // Sets a known focus before the drop. An expected focus of doc-2 with empty queues then
        // means that nothing moved, except in the last case, where doc-2 is itself the window that
        // shows b.xlsx.
        h.f.app->focus("doc-2");
        EXPECT_EQ(on_web_message_drop(*h.f.app, c.on, message ? &*message : nullptr), c.status);
        Queues expected;
        for (const auto& [label, names] : c.queued)
            for (const auto& n : names) expected[label].push_back(files(n));
        // Waits for queue and focus together, so that the comparison does not catch the routine
        // after it has queued a file but before it has moved the focus.
        Outcome o = settled(h, [&](const Outcome& o) { return o.queued == expected && o.focused == c.focused; });
        EXPECT_EQ(o.queued, expected);
        EXPECT_EQ(o.focused, c.focused);
    }
}

// Of three dropped paths one enters the register: link.docx appears as a.docx, while the folder
// and the missing file leave no entry. Being opened and being allowed are separate matters, as the
// folder case of the test above shows.
TEST(DroppedFiles, PathsAreAllowedBeforeTheOpenStarts) {
    Files files;
    Host h;
    build(h, files, kWorld);
    WebMessage message{"kova-drop", {{file(files("link.docx")), file(files("folder.docx")), file("/no/such.pdf")}}};
    on_web_message_drop(*h.f.app, "doc-1", &message);
    // Read at once, while the task may not have run: the file is in the register by its final path.
    EXPECT_EQ(h.f.app->state<native::Allowed>().paths(), std::vector<std::string>{files("a.docx")});
}

// Here unknown types are filtered out before the open. With a.docx and notes.xyz dropped together
// only a.docx is queued and the drop counts as taken; with notes.xyz alone the answer is false and
// nothing is queued. The type is matched without regard to letter case, so B.XLSX passes.
TEST(DroppedFiles, TheWindowLayerHandsOverOnlyFilesOfKnownTypes) {
    struct Case {
        std::vector<std::string> dropped;
        bool taken;
        Queues queued;
    } cases[] = {
        {{"a.docx", "notes.xyz"}, true, {{"doc-1", {"a.docx"}}}},
        {{"notes.xyz", "B.XLSX"}, true, {{"doc-1", {"B.XLSX"}}}},  // no such file: its import will say so
        {{"notes.xyz"}, false, {}},
        {{"/d/README"}, false, {}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dropped));
        Files files;
        Host h;
        build(h, files, kWorld);
        std::vector<std::string> paths;
        for (const auto& p : c.dropped) paths.push_back(files(p));
        // The future gives the answer of the drop handler, whether it took the drop. The open
        // itself may still be under way, hence the wait below.
        EXPECT_EQ(h.f.fake->drop_files("doc-1", paths).get(), c.taken);
        Queues expected;
        for (const auto& [label, names] : c.queued)
            for (const auto& n : names) expected[label].push_back(files(n));
        Outcome o = settled(h, [&](const Outcome& o) { return o.queued == expected; });
        EXPECT_EQ(o.queued, expected);
        // Holds in every case, also when notes.xyz came along with a known file: a path that was
        // filtered out must not become allowed through its neighbours.
        EXPECT_FALSE(h.f.app->state<native::Allowed>().is_allowed_key(files("notes.xyz")));
    }
}

// The result is the lower-cased text after the last dot of the file name. Without a dot it is the
// whole name, so README gives "readme", and a dot in a folder name does not count: /d.dir/noext
// gives "noext". A name that ends in a dot gives an empty text.
TEST(DroppedFiles, ExtensionAsThePagesFilterReadsIt) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/d/a.DOCX", "docx"}, {"/d/archive.tar.gz", "gz"}, {"/d/README", "readme"}, {"/d.dir/noext", "noext"},
        {"/d/.md", "md"},      {"/d/name.", ""},            {"plain.hwp", "hwp"},
    };
    for (const auto& c : cases) EXPECT_EQ(dropped_extension(c.path), c.ext) << c.path;
}
