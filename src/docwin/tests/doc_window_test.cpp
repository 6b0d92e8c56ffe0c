/*
 * Checks how document windows are made: the startup script and page they get, their labels, and
 * the queue of paths that waits for them. The tests go through create_doc_window or the new_window
 * command on a Host, then compare two sides: what the fake window layer received (options,
 * scripts, focus) and what the registry holds (state by label, opened queue by label). Labels come
 * from one running sequence per Host, so the expected doc-N depends on how many windows, failed
 * ones included, the test asked for before. Closings and events are posted to the main loop, so
 * settle must run before their effect is read.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "doc_window.hpp"
#include "host.hpp"

using namespace kova;
using namespace kova::docwin;
using kova::docwin::test::Host;

namespace {
// By default the window is solo, with no product, paths or new document, so a test that wants the
// Suite form passes solo = false. A failed creation still returns a label, with the failure held
// in created, which is why some callers can use the label alone.
NewWindow make(Host& h, std::optional<std::string> product = std::nullopt, std::vector<std::string> paths = {}, bool solo = true,
               std::optional<std::string> new_doc = std::nullopt) {
    return create_doc_window(*h.f.app, std::move(product), std::move(paths), solo, std::move(new_doc));
}
}  // namespace

// The engine name goes into script text between single quotes, so it is admitted only in a narrow
// form and otherwise newDoc is left out while solo stays. The cases mark the limits: 16 characters
// pass and 17 do not, lower-case letters and a digit pass, while a capital, a hyphen, an empty
// text, a quote or non-ASCII bytes drop it.
TEST(DocWindow, StartupRecord) {
    struct Case {
        bool solo;
        std::optional<std::string> engine;
        const char* record;
    } cases[] = {
        {false, std::nullopt, "window.__KOVA_WIN__ = { solo: false };"},
        {true, std::nullopt, "window.__KOVA_WIN__ = { solo: true };"},
        {true, "writer", "window.__KOVA_WIN__ = { solo: true, newDoc: 'writer' };"},
        {false, "md", "window.__KOVA_WIN__ = { solo: false, newDoc: 'md' };"},
        {true, "abcdefghijklmnop", "window.__KOVA_WIN__ = { solo: true, newDoc: 'abcdefghijklmnop' };"},
        {true, "x0", "window.__KOVA_WIN__ = { solo: true, newDoc: 'x0' };"},
        {true, "abcdefghijklmnopq", "window.__KOVA_WIN__ = { solo: true };"},
        {true, "Writer", "window.__KOVA_WIN__ = { solo: true };"},
        {true, "md-x", "window.__KOVA_WIN__ = { solo: true };"},
        {true, "", "window.__KOVA_WIN__ = { solo: true };"},
        {true, "a'};alert(1);//", "window.__KOVA_WIN__ = { solo: true };"},
        {true, "\xed\x95\x9c", "window.__KOVA_WIN__ = { solo: true };"},
    };
    for (const auto& c : cases) EXPECT_EQ(startup_record(c.solo, c.engine), c.record) << c.engine.value_or("(none)");
}

// The product is matched exactly, letter case included: "pdf" has its own page but "PDF" does not.
// Whatever is not one of the four products, "suite" and no product among them, falls back to
// index.html.
TEST(DocWindow, PageByProduct) {
    struct Case {
        std::optional<std::string> product;
        const char* page;
    } cases[] = {{"writer", "writer"}, {"spread", "spread"}, {"present", "present"}, {"pdf", "pdf"},
                 {"PDF", "index.html"}, {"suite", "index.html"}, {"hwp", "index.html"}, {std::nullopt, "index.html"}};
    for (const auto& c : cases) EXPECT_EQ(window_page(c.product), c.page) << c.product.value_or("(none)");
}

// The first window is made without a product and not solo, the second with "spread" and the
// default solo, so the two records differ in page, product, centring and solo. The focus checks at
// the end show that a new window takes the focus from the one before it.
TEST(DocWindow, TheFirstWindowIsMainCentredAndLaterOnesAreNot) {
    Host h;
    NewWindow first = make(h, std::nullopt, {}, false);
    ASSERT_EQ(first.label, "main");
    ASSERT_TRUE(first.created.ok());
    auto w = h.f.fake->window("main");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->options.page, "index.html");
    EXPECT_EQ(w->title, "KOVA Suite");
    EXPECT_EQ(std::make_pair(w->options.width, w->options.height), std::make_pair(1280, 820));
    EXPECT_EQ(std::make_pair(w->options.min_width, w->options.min_height), std::make_pair(800, 560));
    EXPECT_FALSE(w->options.decorations);
    EXPECT_TRUE(w->options.center);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->focused);
    EXPECT_EQ(w->options.init_scripts, std::vector<std::string>{"window.__KOVA_WIN__ = { solo: false };"});
    EXPECT_EQ(w->scripts.back(), "window.__KOVA_WIN__ = { solo: false };");  // after the global interface
    auto s = h.state("main");
    // The registry entry exists as soon as creation returns, with registered still false. No
    // product is stored as "suite", and without paths the list of shown documents starts empty.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->product, "suite");
    EXPECT_FALSE(s->solo || s->registered || s->busy || s->dirty || s->closable);
    EXPECT_TRUE(s->paths.empty());

    NewWindow second = make(h, "spread");
    EXPECT_EQ(second.label, "doc-1");
    auto d = h.f.fake->window("doc-1");
    EXPECT_FALSE(d->options.center);
    EXPECT_EQ(d->options.page, "spread");
    EXPECT_TRUE(d->focused);
    EXPECT_FALSE(h.f.fake->window("main")->focused);
    EXPECT_EQ(h.state("doc-1")->product, "spread");
    EXPECT_TRUE(h.state("doc-1")->solo);
}

// The number in doc-N is not reset or reused while the program runs. With doc-2 still open the
// next label is doc-3, although main and doc-1 are free. After the last window closes main is
// given again, yet the one after it is doc-4, not doc-1.
TEST(DocWindow, LabelsKeepGrowingAndMainReturnsOnlyWhenNoWindowIsLeft) {
    Host h;
    EXPECT_EQ(make(h).label, "main");
    EXPECT_EQ(make(h).label, "doc-1");
    EXPECT_EQ(make(h).label, "doc-2");
    h.f.fake->user_close("main");
    h.f.fake->user_close("doc-1");
    h.settle();
    EXPECT_EQ(make(h).label, "doc-3");  // doc-2 is still open
    h.f.fake->user_close("doc-2");
    h.f.fake->user_close("doc-3");
    h.settle();
    ASSERT_TRUE(h.labels().empty());
    EXPECT_EQ(make(h).label, "main");
    EXPECT_EQ(make(h).label, "doc-4");
}

TEST(DocWindow, AFailedCreationUsesUpItsLabelAndKeepsItsQueue) {
    Host h;
    ASSERT_EQ(make(h).label, "main");
    h.f.fake->fail_creations("no room for a window");
    // Main exists, so this attempt draws doc-1 before the window layer refuses it. That number is
    // spent, and the next success gets doc-2.
    NewWindow failed = make(h, "writer", {"/d/a.docx"});
    EXPECT_EQ(failed.label, "doc-1");
    ASSERT_FALSE(failed.created.ok());
    EXPECT_EQ(failed.created.error().message, "no room for a window");
    // The two tables part ways on failure: the paths stay queued under the label, but no window
    // state remains for it.
    EXPECT_TRUE(h.queued("doc-1"));
    EXPECT_FALSE(h.state("doc-1"));
    h.f.fake->fail_creations("");
    EXPECT_EQ(make(h).label, "doc-2");

    // A failed "main" leaves its queue for the next "main", unless that one brings its own.
    h.f.fake->user_close("main");
    // Only main and doc-2 are open here, since doc-1 never came to be. Closing both leaves no
    // window, which makes the next label main again.
    h.f.fake->user_close("doc-2");
    h.settle();
    h.f.fake->fail_creations("no room for a window");
    EXPECT_EQ(make(h, std::nullopt, {"/d/left.docx"}).label, "main");
    h.f.fake->fail_creations("");
    ASSERT_EQ(make(h).label, "main");
    // The second main was made without paths, so it left the entry of the failed one alone, and
    // take_opened hands out left.docx.
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array({"/d/left.docx"}));
    h.f.fake->user_close("main");
    h.settle();
    h.f.fake->fail_creations("no room for a window");
    make(h, std::nullopt, {"/d/old.docx"});
    h.f.fake->fail_creations("");
    // Paths given to the new main replace the waiting entry instead of being added to it: old.docx
    // is gone and take_opened answers new.docx alone.
    ASSERT_EQ(make(h, std::nullopt, {"/d/new.docx"}).label, "main");
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array({"/d/new.docx"}));
}

TEST(DocWindow, PathsAreQueuedInOrderAndNoneMakeNoEntry) {
    Host h;
    make(h, std::nullopt, {"/d/b.docx", "/d/a.docx"});
    make(h);
    // The order given is kept, b before a, with no sorting. Indexing with m["main"] would create a
    // missing entry, so the check for doc-1 below uses queued, which only counts.
    EXPECT_EQ(h.w().opened.with([](auto& m) { return m["main"]; }), (std::vector<std::string>{"/d/b.docx", "/d/a.docx"}));
    EXPECT_FALSE(h.queued("doc-1"));
}

// Choosing a label and reserving it must be one step even when several threads create windows at
// once. If two threads both saw an empty registry, both would take main.
TEST(DocWindow, ConcurrentCreationsNeverShareALabel) {
    Host h;
    std::vector<std::string> labels(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that no longer changes size, and the results
    // are read after the joins, so the test needs no lock of its own.
    for (size_t i = 0; i < labels.size(); ++i) threads.emplace_back([&, i] { labels[i] = make(h).label; });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(labels.begin(), labels.end());
    EXPECT_EQ(distinct.size(), labels.size());
    EXPECT_EQ(distinct.count("main"), 1u);
    // Eight distinct labels with one main leave seven numbers, and finding doc-7 among them shows
    // that the sequence ran to the expected end.
    EXPECT_EQ(distinct.count("doc-7"), 1u);
    EXPECT_EQ(h.labels().size(), labels.size());
}

// The rail argument decides page and product, while engine affects only the startup record, and
// the two are judged separately: rail "hwp" is no product and gives the Suite page, but engine
// "hwp" is still passed on as newDoc. A null engine counts as absent, and a malformed one is
// dropped without refusing the command.
TEST(NewWindow, MakesADocumentWindowForTheRailAndAnswersNull) {
    Host h;
    make(h, std::nullopt, {}, false);
    struct Case {
        fw::Json args;
        const char* page;
        const char* record;
        const char* product;
    } cases[] = {
        {{{"rail", "spread"}}, "spread", "window.__KOVA_WIN__ = { solo: true };", "spread"},
        {{{"rail", "spread"}, {"engine", nullptr}}, "spread", "window.__KOVA_WIN__ = { solo: true };", "spread"},
        {{{"rail", "writer"}, {"engine", "hwp"}}, "writer", "window.__KOVA_WIN__ = { solo: true, newDoc: 'hwp' };", "writer"},
        {{{"rail", "hwp"}, {"engine", "hwp"}}, "index.html", "window.__KOVA_WIN__ = { solo: true, newDoc: 'hwp' };", "suite"},
        {{{"rail", "writer"}, {"engine", "Writer"}}, "writer", "window.__KOVA_WIN__ = { solo: true };", "writer"},
    };
    // Main was made before the loop, so the five cases land in doc-1 to doc-5. A case that made no
    // window, or two, would shift the labels after it.
    int n = 0;
    for (const auto& c : cases) {
        auto reply = h.f.call("main", "new_window", c.args);
        ASSERT_EQ(reply.kind, fw::Reply::Kind::Json) << reply.error;
        EXPECT_TRUE(reply.json.is_null());
        std::string label = "doc-" + std::to_string(++n);
        auto w = h.f.fake->window(label);
        ASSERT_TRUE(w) << label;
        EXPECT_EQ(w->options.page, c.page) << c.args;
        EXPECT_EQ(w->options.init_scripts.back(), c.record) << c.args;
        EXPECT_EQ(h.state(label)->product, c.product) << c.args;
        EXPECT_TRUE(h.state(label)->solo);
    }
}

// Covers two kinds of failure. Arguments of the wrong shape (no rail, a number as rail, a boolean
// as engine) give an error reply naming the command and print nothing. A window that cannot be
// made prints one line to stderr, and the reply carries null.
TEST(NewWindow, RefusedArgumentsMakeNothingAndAFailedWindowIsReported) {
    Host h;
    make(h, std::nullopt, {}, false);
    for (const fw::Json& args : {fw::Json::object(), fw::Json{{"rail", 3}}, fw::Json{{"rail", "pdf"}, {"engine", true}}}) {
        testing::internal::CaptureStderr();
        auto reply = h.f.call("main", "new_window", args);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(reply.kind, fw::Reply::Kind::Error) << args;
        EXPECT_NE(reply.error.find("new_window"), std::string::npos) << reply.error;
    }
    EXPECT_EQ(h.labels(), std::vector<std::string>{"main"});

    h.f.fake->fail_creations("no room for a window");
    testing::internal::CaptureStderr();
    auto reply = h.f.call("main", "new_window", {{"rail", "pdf"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[kova-app] 창을 만들지 못했습니다: no room for a window\n");
    EXPECT_TRUE(reply.json.is_null());
    h.f.fake->fail_creations("");
    // This also shows that the three refused calls drew no number: had they done so, the label
    // here would be higher than doc-2.
    EXPECT_EQ(make(h).label, "doc-2");  // the failed one used up doc-1
}

// The second window is made so that main does not already hold the focus, and main is then
// minimized, so bring_to_front has both to restore and to focus it. The event part checks that
// emit_opened reaches the named window and not the other one.
TEST(DocWindow, BringToFrontAndOpenedEvent) {
    Host h;
    make(h);
    make(h);
    h.f.app->minimize("main");
    bring_to_front(*h.f.app, "main");
    auto w = h.f.fake->window("main");
    EXPECT_FALSE(w->minimized);
    EXPECT_TRUE(w->focused);
    EXPECT_TRUE(w->visible);

    emit_opened(*h.f.app, "doc-1");
    h.settle();
    EXPECT_EQ(h.events("doc-1", "kova://opened"), 1u);
    EXPECT_EQ(h.events("main", "kova://opened"), 0u);
    auto script = h.f.fake->window("doc-1")->evaluated.back();
    EXPECT_NE(script.find("\"doc-1\",null)"), std::string::npos) << script;  // to this window, with a null payload
}
