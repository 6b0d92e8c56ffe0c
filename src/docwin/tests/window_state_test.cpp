/*
 * Sends window_state reports from a page to the host and checks the registry entry they leave.
 * Each report replaces what the previous one said, with one exception: a window with paths still
 * waiting is stored as busy whatever the page claims. The tests also count how often the window's
 * identity is applied again, which should happen just when the product changes. The last test runs
 * the whole handover: report, take_opened, then the same report again.
 */
#include <gtest/gtest.h>

#include "world.hpp"

using namespace kova;
using namespace kova::docwin;
using namespace kova::docwin::test;

namespace {

// The registry entry as a comparable text: flags, product and keys.
std::string entry(const std::optional<WinState>& s) {
    // Keeps a missing entry apart from one whose flags are all off, which still prints its product
    // and paths labels.
    if (!s) return "(none)";
    // A flag that is off adds no text, so an expected string also proves that the flags it leaves
    // out are false.
    std::string out = std::string(s->registered ? "registered " : "") + (s->busy ? "busy " : "") + (s->solo ? "solo " : "") +
                      (s->dirty ? "dirty " : "") + (s->closable ? "closable " : "") + "product=" + s->product + " paths=";
    for (const auto& p : s->paths) out += "[" + p + "]";
    return out;
}

}  // namespace

// The window starts as a "writer" document window unless has_entry is false. solo comes from
// creation and survives the reports, which is why it is absent from the case without an entry.
TEST(WindowState, EachReportReplacesTheEntry) {
    Files files;
    const std::string a = files("a.docx"), b = files("b.xlsx"), c = files("c.pdf");
    struct Case {
        const char* what;
        bool has_entry;  // the window was made here (writer, a document window); else it has no entry
        bool queued;     // a path waits for it
        // Sent in order to the same window; only the entry after the last one is compared.
        std::vector<fw::Json> reports;
        std::string expected;
        // Counts changes against the stored product. From "writer", the reports suite, writer,
        // writer give 1 + 1 + 0 = 2. The comparison is exact, so "Writer" after "writer" counts as
        // a change.
        size_t identities;  // identity re-applications by the reports
    } cases[] = {
        {"the first report registers; the creation product needs no identity work",
         true, false, {{{"busy", false}, {"product", "writer"}}}, "registered solo product=writer paths=", 0},
        {"a window without an entry gets one; its first product is new",
         false, false, {{{"busy", false}, {"product", "writer"}}}, "registered product=writer paths=", 1},
        {"busy false while a path waits stores busy",
         true, true, {{{"busy", false}, {"product", "writer"}}}, "registered busy solo product=writer paths=", 0},
        {"busy true is stored as it is",
         true, false, {{{"busy", true}, {"product", "writer"}}}, "registered busy solo product=writer paths=", 0},
        {"paths win over path; keys are canonical",
         true, false, {{{"busy", true}, {"product", "writer"}, {"paths", {a, files.dir.string() + "/./b.xlsx"}}, {"path", c}}},
         "registered busy solo product=writer paths=[" + a + "][" + b + "]", 0},
        {"an empty paths list wins over path",
         true, false, {{{"busy", false}, {"product", "writer"}, {"paths", fw::Json::array()}, {"path", c}}},
         "registered solo product=writer paths=", 0},
        {"path alone is keyed",
         true, false, {{{"busy", true}, {"product", "writer"}, {"path", files.dir.string() + "/link.docx"}}},
         "registered busy solo product=writer paths=[" + a + "]", 0},
        {"a text that names no file is kept as sent; duplicates stay",
         true, false, {{{"busy", true}, {"product", "writer"}, {"paths", {"kova://Doc/1", a, a}}}},
         "registered busy solo product=writer paths=[kova://Doc/1][" + a + "][" + a + "]", 0},
        {"neither (path null): no documents, the old list is not merged",
         true, false,
         {{{"busy", true}, {"product", "writer"}, {"paths", {a}}}, {{"busy", false}, {"product", "writer"}, {"path", nullptr}}},
         "registered solo product=writer paths=", 0},
        {"dirty left out after dirty true stores false",
         true, false, {{{"busy", true}, {"product", "writer"}, {"dirty", true}}, {{"busy", true}, {"product", "writer"}}},
         "registered busy solo product=writer paths=", 0},
        {"suite to writer re-applies once; the same report again does not",
         true, false,
         {{{"busy", false}, {"product", "suite"}}, {{"busy", false}, {"product", "writer"}}, {{"busy", false}, {"product", "writer"}}},
         "registered solo product=writer paths=", 2},
        {"a product outside the five names is stored and shown as the Suite",
         true, false, {{{"busy", false}, {"product", "Writer"}}}, "registered solo product=Writer paths=", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host h;
        // The first window is labelled main in both branches, so the calls below can use that
        // label.
        if (c.has_entry) create_doc_window(*h.f.app, "writer", {}, true, std::nullopt);
        else {
            create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt);
            // Drops just the registry entry. The window itself stays alive, so the identity can
            // still be applied to it.
            h.w().windows.with([](WindowTable& m) { m.erase("main"); });
        }
        // Placed in the table directly, so that no event or busy flag comes along with it.
        if (c.queued) h.w().opened.with([](OpenedTable& m) { m["main"] = {"/queued"}; });
        // Read after creation, so that commits made until now are not counted as the reports'
        // work.
        size_t before = shell::recorded::commits("main");
        for (const auto& report : c.reports) {
            auto reply = h.f.call("main", "window_state", report);
            ASSERT_EQ(reply.kind, fw::Reply::Kind::Json) << reply.error;
            EXPECT_TRUE(reply.json.is_null());
        }
        EXPECT_EQ(entry(h.state("main")), c.expected);
        EXPECT_EQ(shell::recorded::commits("main") - before, c.identities);
    }
}

// Follows the applied identity itself, where the table above just counts. After "spread", the
// product "hwp" must bring back the plain Suite id and not leave the former one in place.
TEST(WindowState, TheLastIdentityIsTheReportedProducts) {
    Host h;
    create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt);
    h.f.call("main", "window_state", {{"busy", false}, {"product", "spread"}});
    EXPECT_EQ(h.f.fake->window("main")->app_id, "com.veltrima.suite.spread");
    EXPECT_EQ(shell::recorded::window("main")[shell::WindowProperty::RelaunchDisplayName], "KOVA Spread");
    h.f.call("main", "window_state", {{"busy", false}, {"product", "hwp"}});
    EXPECT_EQ(h.f.fake->window("main")->app_id, "com.veltrima.suite");
    // A report from a page whose window is gone changes the entry and nothing else.
    h.f.call("doc-7", "window_state", {{"busy", false}, {"product", "pdf"}});
    // No window doc-7 was ever made here, yet its report creates an entry.
    EXPECT_EQ(h.state("doc-7")->product, "pdf");
}

// The queue decides whether busy false is believed. The page reports the same thing twice, and
// only the take_opened between the two changes the result.
TEST(WindowState, AfterTakeOpenedTheSameReportLeavesTheWindowFree) {
    Host h;
    create_doc_window(*h.f.app, std::nullopt, {"/d/a.docx"}, true, std::nullopt);
    const fw::Json report = {{"busy", false}, {"product", "suite"}};
    h.f.call("main", "window_state", report);
    // The page said false, but /d/a.docx is still waiting. Stored as free, the window could be
    // chosen for another document before it had fetched this one.
    EXPECT_TRUE(h.state("main")->busy);
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array({"/d/a.docx"}));
    // The first call emptied the queue, so a repeat does not open the document twice.
    EXPECT_EQ(h.f.call("main", "take_opened").json, fw::Json::array());
    EXPECT_FALSE(h.queued("main"));
    h.f.call("main", "window_state", report);
    EXPECT_FALSE(h.state("main")->busy);
}
