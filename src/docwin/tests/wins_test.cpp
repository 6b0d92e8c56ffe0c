/*
 * Checks the life of a window from the host's side: when a close is held back, what its
 * destruction cleans up, how waiting documents are handed to the page, and what happens when the
 * page's process ends. The fake layer plays the user and the page, and h.settle() must run before
 * the results of a close are read. The tests edit the registry through windows.with() to reach
 * states directly, without going through a page's reports.
 */
#include <gtest/gtest.h>

#include "commands.hpp"
#include "doc_window.hpp"
#include "host.hpp"

using namespace kova;
using namespace kova::docwin;
using kova::docwin::test::Host;

// A page that has registered gets the chance to ask about unsaved work, so its window stays and it
// is sent one close request. With no entry, or before the first report, nobody would answer, so
// the close goes through at once.
TEST(CloseGuard, OnlyARegisteredWindowThatIsNotClosableIsHeldBack) {
    struct Case {
        const char* what;
        bool entry, registered, closable;
        bool stays;
    } cases[] = {
        {"no entry", false, false, false, false},
        {"never reported", true, false, false, false},
        {"registered", true, true, false, true},
        {"registered and closable", true, true, true, false},
    };
    for (const auto& c : cases) {
        Host h;
        // Must succeed first, as every step below relies on a window labelled main.
        ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt).created.ok());
        h.w().windows.with([&](auto& m) {
            // Removes the entry but keeps the window, which is how the case without an entry
            // arises.
            if (!c.entry) m.erase("main");
            else {
                m["main"].registered = c.registered;
                m["main"].closable = c.closable;
            }
        });
        h.f.fake->user_close("main");
        h.settle();
        EXPECT_EQ(h.f.app->has_window("main"), c.stays) << c.what;
        EXPECT_EQ(h.events("main", "kova://close-request"), c.stays ? 1u : 0u) << c.what;
        if (!c.stays) {
            // Destruction also removes the entry, so a later window cannot inherit its flags.
            EXPECT_FALSE(h.state("main")) << c.what;
        }
    }
}

// Holding a close back does not use up the guard: two requests give two events and closable stays
// false. It takes the page's own close_window to let the window go.
TEST(CloseGuard, EveryRequestAsksAgainUntilThePageClosesTheWindow) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt).created.ok());
    h.set_registered("main");
    h.f.fake->user_close("main");
    h.f.fake->user_close("main");
    h.settle();
    ASSERT_TRUE(h.f.app->has_window("main"));
    EXPECT_EQ(h.events("main", "kova://close-request"), 2u);
    EXPECT_FALSE(h.state("main")->closable);

    auto reply = h.f.call("main", "close_window");
    EXPECT_EQ(reply.kind, fw::Reply::Kind::Json);
    EXPECT_TRUE(reply.json.is_null());
    // The command answers before the window is gone; settling lets the destruction finish.
    h.settle();
    EXPECT_FALSE(h.f.app->has_window("main"));
    EXPECT_FALSE(h.state("main"));
}

// Setting closable must not create an entry as a side effect, or a dead label would stay in the
// registry.
TEST(CloseGuard, CloseWindowWithoutAnEntryStillClosesAndMakesNone) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt).created.ok());
    // The second window gets the label doc-1.
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, true, std::nullopt).created.ok());
    h.w().windows.with([](auto& m) { m.erase("doc-1"); });
    EXPECT_TRUE(h.f.call("doc-1", "close_window").json.is_null());
    h.settle();
    EXPECT_FALSE(h.f.app->has_window("doc-1"));
    EXPECT_FALSE(h.state("doc-1"));
    // A page with no window of its own (gone already) gets null too.
    EXPECT_TRUE(h.f.call("doc-9", "close_window").json.is_null());
    EXPECT_FALSE(h.state("doc-9"));
}

// Neither window has reported, so the user's close of main is not held back.
TEST(CloseGuard, DestructionDropsTheWindowsEntriesAndItsWaitingDocuments) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {"/d/a.docx", "/d/b.xlsx"}, true, std::nullopt).created.ok());
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {"/d/c.pdf"}, true, std::nullopt).created.ok());
    ASSERT_TRUE(h.queued("main"));
    h.f.fake->user_close("main");
    h.settle();
    EXPECT_FALSE(h.queued("main"));
    EXPECT_FALSE(h.state("main"));
    EXPECT_TRUE(h.queued("doc-1"));  // the other window keeps its own
    EXPECT_TRUE(h.state("doc-1"));
}

// The first call takes the list in queue order and removes it. A page with nothing waiting gets an
// empty array, not null.
TEST(TakeOpened, HandsOverTheQueueOnceAndLeavesNoEntry) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {"/d/a.docx", "/d/b.xlsx"}, true, std::nullopt).created.ok());
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, true, std::nullopt).created.ok());
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array({"/d/a.docx", "/d/b.xlsx"}));
    EXPECT_FALSE(h.queued("main"));
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array());
    EXPECT_EQ(h.f.call("doc-1", "take_opened").json, fw::Json::array());
    EXPECT_FALSE(h.queued("doc-1"));
    // Names are matched exactly.
    EXPECT_EQ(h.f.call("main", "Take_opened").kind, fw::Reply::Kind::Error);
    EXPECT_EQ(h.f.call("main", "take_opened ").kind, fw::Reply::Kind::Error);
}

TEST(WinsDeathTest, UnregisteredRegistryAndBrokenLocksStopTheProgram) {
    // The child process runs the test binary afresh instead of continuing from a fork, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A bare FakeApp never had the registry put under management, so asking for it ends the
    // program with this message.
    EXPECT_DEATH(
        {
            fw::test::FakeApp bare;
            wins(*bare.app);
        },
        "state\\(\\) called before manage\\(\\) for kova::docwin::Wins");
    EXPECT_DEATH(
        {
            Guarded<int> g;
            try {
                // The exception leaves the guarded value possibly half changed. It is caught here
                // so that the death can come only from the next with(), which refuses to hand out
                // such a value.
                g.with([](int&) -> int { throw std::runtime_error("failed midway"); });
            } catch (const std::exception&) {
            }
            g.with([](int& v) { return v; });
        },
        "left broken");
}

// After a page ends, its window is reloaded and the documents are queued for the new page.
TEST(PageEnded, TheWindowGetsItsPageAgainWithItsDocumentsAndTheNotice) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt).created.ok());
    h.w().windows.with([&](auto& m) {
        m["main"].registered = true;
        m["main"].dirty = true;
        m["main"].paths = {"/docs/a.md", "/docs/b.docx"};
    });
    h.w().opened.with([&](auto& m) { m["main"] = {"/docs/c.xlsx", "/docs/a.md"}; });  // not yet taken
    // True means that the host chose to load the page again.
    ASSERT_TRUE(h.f.fake->end_page("main").get());
    auto win = h.f.fake->window("main");
    EXPECT_EQ(win->reloads, 1);
    EXPECT_EQ(win->once_scripts, std::vector<std::string>{kPageEndedScript});
    // Waiting paths come first, then the held ones not yet in the list. /docs/a.md is in both and
    // appears once, so two waiting and two held paths give three.
    EXPECT_EQ(take_opened(*h.f.app, "main"), (std::vector<std::string>{"/docs/c.xlsx", "/docs/a.md", "/docs/b.docx"}));
    // Until the page reports again, a close is not held by a page that is not there.
    EXPECT_FALSE(h.state("main")->registered);
    h.f.fake->user_close("main");
    h.settle();
    EXPECT_FALSE(h.f.app->has_window("main"));
}

// A page that fails on every load would otherwise reload without end.
TEST(PageEnded, APageThatKeepsEndingIsLeftEnded) {
    Host h;
    ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, true, std::nullopt).created.ok());
    // The loop uses up the whole allowance well within a minute, so the next end is refused and
    // the reload count stays at the limit.
    for (size_t i = 0; i < kMaxPageEndsPerMinute; ++i) EXPECT_TRUE(h.f.fake->end_page("main").get()) << i;
    EXPECT_FALSE(h.f.fake->end_page("main").get());
    EXPECT_EQ(h.f.fake->window("main")->reloads, static_cast<int>(kMaxPageEndsPerMinute));
}
