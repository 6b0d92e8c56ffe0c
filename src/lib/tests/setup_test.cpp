/*
 * Checks how a command line becomes document windows: the path filter by itself, a first start,
 * then a later start reaching the running instance, by a direct call and through the guard's
 * socket. Paths are judged by what exists on disk, so each test fills a Folder with real files.
 * Results are read back through HostApp: window labels, the paths queued for each window, its page
 * and what it may import.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "doc_window.hpp"
#include "host_app.hpp"
#include "second_start.hpp"
#include "setup.hpp"
#include "single_instance.hpp"

using namespace kova;
using namespace kova::host;
using namespace kova::host::test;

TEST(CommandLinePaths, OnlyExistingFilesInArgumentOrder) {
    Folder f;
    const std::string a = f.file("a.docx"), b = f.file("sub/b.pdf"), writer = f.file("writer"), dir = f.folder("docs.docx");
    // This file exists, so its absence from the results comes from the leading dash and not from a
    // missing file.
    f.file("-dash.docx");
    // cwd has three meanings: a folder to join relative paths to, nullopt to leave them as given,
    // and an empty text for a folder that is not known. With nullopt a.docx comes back as a.docx;
    // with the empty text it is dropped although the process stands in a folder that holds it.
    // Joining does not tidy the path: ./a.docx keeps its dot.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> cwd;
        std::vector<std::string> paths;
    } cases[] = {
        {"the program path is skipped", {a, b}, std::nullopt, {b}},
        {"absolute paths stay as they are", {"kova", b, a, b}, f.dir.string(), {b, a, b}},
        {"options are dropped; the --app value is tested as a path",
         {"kova", "--app", "writer", "a.docx", "-dash.docx", "--register"}, f.dir.string(), {writer, a}},
        {"relative paths join the later start's folder", {"kova", "sub/b.pdf", "./a.docx"}, f.dir.string() + "/",
         {b, f.dir.string() + "/./a.docx"}},
        {"folders, missing files and empty arguments are dropped",
         {"kova", dir, "docs.docx", "nope.docx", "", "sub"}, f.dir.string(), {}},
        {"with no folder given a relative path stays relative", {"kova", "a.docx", "sub/b.pdf"}, std::nullopt,
         {"a.docx", "sub/b.pdf"}},
        {"a later start whose folder is unknown: its relative paths name nothing", {"kova", "a.docx", b}, "", {b}},
        {"nothing after the program", {"kova"}, std::nullopt, {}},
        {"nothing at all", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // The process's own folder holds the same names only for the cases that rely on it.
        auto got = in_folder(f.dir, [&] { return collect_argv_paths(c.args, 1, c.cwd); });
        EXPECT_EQ(got, c.paths) << c.what;
    }
}

TEST(SetUp, StartsUpdatesThenOpensTheCommandLinesDocuments) {
    Folder f;
    // No file is named writer here, so the --app value cannot pass for a document as it does in
    // the path test.
    const std::string a = f.file("a.docx"), b = f.file("b.pdf");
    f.folder("docs.docx");
    // Labels follow the order of the documents: the first goes to main, the next to doc-1. The
    // queue holds a path as it was typed, so a.docx stays relative.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::vector<std::string>> queued;
        std::map<std::string, std::string> pages;
    } cases[] = {
        {"each document gets a window of its own", {"kova", "a.docx", b}, {{"main", {"a.docx"}}, {"doc-1", {b}}},
         {{"main", "index.html"}, {"doc-1", "index.html"}}},
        {"the product plays no part beside documents", {"kova", "--app", "writer", b}, {{"main", {b}}}, {{"main", "index.html"}}},
        {"no documents: the product's window", {"kova", "--app", "writer", "docs.docx"}, {}, {{"main", "writer"}}},
        {"nothing: the Suite window", {"kova"}, {}, {{"main", "index.html"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostApp h;
        std::vector<std::string> order;
        in_folder(f.dir, [&] {
            h.f.fake->sync([&] {
                // Noting the window count at the call shows that updates start before a window is
                // open, and a single entry shows that they start once.
                setup_app(h.app(), c.args, [&](fw::App& app) { order.push_back("updates with " + std::to_string(app.window_labels().size()) + " windows"); });
            });
        });
        EXPECT_EQ(order, std::vector<std::string>{"updates with 0 windows"});
        EXPECT_EQ(h.queued(), c.queued);
        std::map<std::string, std::string> pages;
        for (const auto& label : h.labels()) pages[label] = h.f.fake->window(label)->options.page;
        EXPECT_EQ(pages, c.pages);
        // The page may import what was named, by the text it was given and by the file's own path.
        auto& allowed = h.app().state<native::Allowed>();
        for (const auto& [label, paths] : c.queued)
            for (const auto& p : paths) EXPECT_TRUE(allowed.is_allowed_key(p)) << p;
        if (!c.queued.empty()) {
            EXPECT_TRUE(allowed.is_allowed_path(b));
        }
    }
}

TEST(SecondStart, ALaterStartsDocumentsOpenInTheRunningInstance) {
    Folder f;
    const std::string a = f.file("a.docx"), b = f.file("sub/b.pdf");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::vector<std::string>> queued;
        std::vector<std::string> labels;
        std::string focused;
        const char* new_page;  // of doc-1
    } cases[] = {
        {"a relative path joins the later start's folder", {"kova", "sub/b.pdf", a}, {{"doc-1", {b}}, {"doc-2", {a}}},
         {"doc-1", "doc-2", "doc-9", "main"}, "doc-2", "index.html"},
        {"no arguments: the Suite window comes forward", {"kova"}, {}, {"doc-9", "main"}, "main", nullptr},
        {"the first --app value counts", {"kova", "--app", "spread", "--app", "pdf"}, {}, {"doc-1", "doc-9", "main"}, "doc-1",
         "spread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostApp h;
        docwin::create_doc_window(h.app(), std::nullopt, {}, false, std::nullopt);  // the Suite window, main
        // The counter is raised before it makes a label, so 8 gives doc-9. Setting it back to 0
        // afterwards makes the later start's windows doc-1 and doc-2, clear of the one already
        // open.
        h.w().next.with([](uint32_t& n) { n = 8; });
        docwin::create_doc_window(h.app(), "writer", {}, true, std::nullopt);  // doc-9 has the focus
        h.w().next.with([](uint32_t& n) { n = 0; });
        // The process stays in its own folder here; only the folder passed along can turn
        // sub/b.pdf into b.
        h.f.fake->sync([&] { on_second_instance(h.app(), c.args, f.dir.string()); });
        // The labels are compared first, so the focused window is looked up only once it exists.
        EXPECT_TRUE(h.eventually([&] { return h.labels() == c.labels && h.f.fake->window(c.focused)->focused; }));
        EXPECT_EQ(h.queued(), c.queued);
        EXPECT_EQ(h.labels(), c.labels);
        if (c.new_page) {
            EXPECT_EQ(h.f.fake->window("doc-1")->options.page, c.new_page);
        }
    }
}

TEST(SecondStart, TheGuardHandsALaterStartToTheRunningInstance) {
    Folder f;
    const std::string b = f.file("b.pdf");
    std::string runtime = f.folder("run");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string name = "kova-host-" + std::to_string(::getpid());

    bool first_is_instance = false;
    HostApp h({}, [&](fw::AppBuilder& b) { first_is_instance = add_single_instance(b, {"kova"}, name); });
    ASSERT_TRUE(first_is_instance);
    EXPECT_TRUE(std::filesystem::exists(runtime + "/" + name + ".sock"));

    // A later start in another folder hands over its relative path and stops before anything is built.
    fw::AppBuilder later(std::make_unique<fw::FakeBackend>());
    // in_folder puts the old folder back as soon as the call returns, so the running instance
    // cannot count on the working folder to find b.pdf and needs the one handed over.
    bool later_goes_on = in_folder(f.dir, [&] { return add_single_instance(later, {"kova", "b.pdf"}, name); });
    EXPECT_FALSE(later_goes_on);
    // With no window open yet, the first document takes the label main, not doc-1. Asserted, since
    // at() below would throw without it.
    ASSERT_TRUE(h.eventually([&] { return h.queued().count("main"); }));
    EXPECT_EQ(h.queued().at("main"), std::vector<std::string>{b});
    EXPECT_TRUE(h.app().state<native::Allowed>().is_allowed_path(b));
    ::unsetenv("XDG_RUNTIME_DIR");
}
