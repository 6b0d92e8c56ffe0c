// The GTK file dialogs in real windows: each dialog is looked up among the toplevels while it is shown,
// checked against its request, and answered the way a user would (cancel, accept) or left behind by its
// closing owner.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "app.hpp"
#include "gtk/gtk_backend.hpp"
#include "gtk_file_dialogs.hpp"

using namespace kova;
using native::DialogRequest;
namespace fs = std::filesystem;

namespace {

using Answer = std::optional<std::string>;

// Must run on the main thread. It sees choosers that GTK builds in this process; one shown by the
// desktop portal is not among the toplevels. The list is ours to free, the widgets in it are not.
GtkWidget* visible_chooser() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

// Polls for up to about ten seconds (200 tries, 50 ms apart) and gives null after that. The sleep
// is on the calling thread, so the main loop stays free to build the dialog.
GtkWidget* wait_for_chooser(fw::App& app) {
    for (int i = 0; i < 200; ++i) {
        if (GtkWidget* w = app.on_main([] { return visible_chooser(); })) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// A copy of the dialog's state, so that the expectations can run on the scenario thread without
// touching GTK objects.
struct Seen {
    bool has_owner_main = false, has_owner = false, modal = false, overwrite_confirmation = false;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string name, folder;
    std::vector<std::string> filters;
    std::vector<std::pair<std::string, bool>> matches;  // file name, shown by the first filter
};

// Reads everything in one main-loop job, so the dialog cannot change between two fields. `names`
// are tried against the first filter; without filters `matches` stays empty.
Seen look_at(fw::App& app, GtkWidget* w, const std::vector<std::string>& names) {
    return app.on_main([&] {
        Seen s;
        GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(w));
        s.has_owner = parent != nullptr;
        s.has_owner_main = parent && parent == app.backend().native_window("main");
        s.modal = gtk_window_get_modal(GTK_WINDOW(w));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
        s.action = gtk_file_chooser_get_action(chooser);
        s.overwrite_confirmation = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
        // The current name exists only in a save dialog.
        if (s.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            s.name = name ? name : "";
            g_free(name);
        }
        gchar* folder = gtk_file_chooser_get_current_folder(chooser);
        s.folder = folder ? folder : "";
        g_free(folder);
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* f = filters; f; f = f->next) s.filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        if (filters) {
            for (const auto& n : names) {
                GtkFileFilterInfo info{};
                // Tells GTK which fields of `info` are filled in; a pattern filter needs only the
                // display name.
                info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                info.display_name = n.c_str();
                s.matches.emplace_back(n, gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info));
            }
        }
        // Frees the list alone: the filters belong to the chooser.
        g_slist_free(filters);
        return s;
    });
}

// Emits the response that a button press would, which reaches the code under test through the
// native dialog's own "response" signal.
void respond(fw::App& app, GtkWidget* w, int response) { app.on_main([&] { gtk_dialog_response(GTK_DIALOG(w), response); }); }

// Bounds the wait at 15 seconds. The text returned on a time-out differs from an empty answer, so
// a caller expecting a dismissal does not take it for one.
Answer within(std::future<Answer>& answer) {
    if (answer.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        ADD_FAILURE() << "the dialog did not answer";
        return "(no answer)";
    }
    return answer.get();
}

// Must run off the main thread: it waits for dialogs that the main loop has to build, and it
// closes the "doc-1" window on its way. Each block finishes its dialog before the next begins,
// because visible_chooser() cannot tell two open dialogs apart.
void scenarios(fw::App& app, const std::string& docs) {
    auto dialogs = dialogs::make_gtk_file_dialogs();
    auto ask = [&](bool save, DialogRequest r) {
        // Each question gets its own thread, since it blocks until the dialog is answered and this
        // thread is the one that answers it. The request is copied, so the caller's may go out of
        // scope.
        return std::async(std::launch::async, [&app, dialogs, save, r] { return save ? dialogs->save_file(app, r) : dialogs->open_file(app, r); });
    };

    DialogRequest save;
    save.filters = {{"DOCX", {"docx"}}};
    save.start_folder = docs;
    save.file_name = "보고서";
    save.owner = "main";
    {
        SCOPED_TRACE("save, cancelled");
        auto answer = ask(true, save);
        GtkWidget* w = wait_for_chooser(app);
        ASSERT_NE(w, nullptr);
        // The filter's pattern is "*.[dD][oO][cC][xX]": both spellings of the extension match,
        // while a bare "docx" has no dot and does not.
        Seen s = look_at(app, w, {"REPORT.DocX", "report.docx", "report.pdf", "docx"});
        EXPECT_EQ(s.action, GTK_FILE_CHOOSER_ACTION_SAVE);
        EXPECT_TRUE(s.has_owner_main);
        EXPECT_TRUE(s.modal);
        EXPECT_TRUE(s.overwrite_confirmation);
        EXPECT_EQ(s.name, "보고서");
        EXPECT_EQ(s.folder, docs);
        EXPECT_EQ(s.filters, std::vector<std::string>{"DOCX"});
        EXPECT_EQ(s.matches, (std::vector<std::pair<std::string, bool>>{{"REPORT.DocX", true}, {"report.docx", true}, {"report.pdf", false}, {"docx", false}}));
        respond(app, w, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(within(answer), std::nullopt);
    }
    {
        SCOPED_TRACE("save, accepted: a name without extension gets the filter's");
        auto answer = ask(true, save);
        GtkWidget* w = wait_for_chooser(app);
        ASSERT_NE(w, nullptr);
        respond(app, w, GTK_RESPONSE_ACCEPT);
        // The suggested name has no dot, so the first filter's "docx" is appended to it.
        EXPECT_EQ(within(answer), docs + "/보고서.docx");
        EXPECT_FALSE(fs::exists(docs + "/보고서.docx"));  // the dialog only chooses
    }
    {
        SCOPED_TRACE("open without owner");
        DialogRequest open;
        open.filters = {{"문서", {"docx", "pdf"}}, {"모든 파일", {"*"}}};
        auto answer = ask(false, open);
        GtkWidget* w = wait_for_chooser(app);
        ASSERT_NE(w, nullptr);
        // Names are tried against the first filter only, so "a.txt" fails although the second
        // filter takes every file.
        Seen s = look_at(app, w, {"a.PDF", "a.txt"});
        EXPECT_EQ(s.action, GTK_FILE_CHOOSER_ACTION_OPEN);
        EXPECT_FALSE(s.has_owner);
        EXPECT_EQ(s.filters, (std::vector<std::string>{"문서", "모든 파일"}));
        EXPECT_EQ(s.matches, (std::vector<std::pair<std::string, bool>>{{"a.PDF", true}, {"a.txt", false}}));
        // What closing the dialog's window sends; like a cancel, it gives an empty answer.
        respond(app, w, GTK_RESPONSE_DELETE_EVENT);
        EXPECT_EQ(within(answer), std::nullopt);
    }
    {
        SCOPED_TRACE("no filters: every file");
        auto answer = ask(false, DialogRequest{});
        GtkWidget* w = wait_for_chooser(app);
        ASSERT_NE(w, nullptr);
        // A request without filters still gets one that matches everything.
        EXPECT_EQ(look_at(app, w, {}).filters, std::vector<std::string>{"All Files"});
        respond(app, w, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(within(answer), std::nullopt);
    }
    {
        SCOPED_TRACE("the owner closes");
        DialogRequest open;
        // A window apart from "main", so it can be destroyed while the app keeps running.
        open.owner = "doc-1";
        auto answer = ask(false, open);
        ASSERT_NE(wait_for_chooser(app), nullptr);
        app.destroy("doc-1");
        EXPECT_EQ(within(answer), std::nullopt);
        // No polling needed: the dialog is hidden before its answer is given.
        EXPECT_EQ(app.on_main([] { return visible_chooser(); }), nullptr);
    }
    {
        SCOPED_TRACE("asked on the main thread");
        // Has to return at once; a wait would stop the loop that is running this very call.
        EXPECT_EQ(app.on_main([&] { return dialogs->open_file(app, DialogRequest{}); }), std::nullopt);
    }
}

// Runs a real app on the test's thread and the scenarios on another. The setup hook opens both
// owner windows and starts the scenarios, whose app.exit(0) lets run() return.
TEST(GtkFileDialogs, ShownCheckedAndAnswered) {
    // The process id keeps concurrent runs apart, and clearing the folder first removes what an
    // earlier process with the same id left.
    std::string root = fs::temp_directory_path() / ("kova-dialogs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root + "/docs");
    fs::create_directories(root + "/pages");
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    // Resolves symlinks in the temporary path, because the folder is later compared with the
    // chooser's as plain text.
    std::string docs = fs::canonical(root + "/docs").string();

    fw::GtkBackendOptions options;
    options.data_dir = root + "/web-data";
    options.cache_dir = root + "/web-cache";
    auto backend = fw::make_gtk_backend(options);
    ASSERT_TRUE(backend) << backend.error().message;
    fw::AppBuilder builder(std::move(*backend));
    builder.assets(std::make_unique<fw::FolderAssets>(root + "/pages"));
    // Declared outside the hook, so it outlives setup and can be joined after run().
    std::thread runner;
    builder.setup([&](fw::App& app) {
        for (const char* label : {"main", "doc-1"}) {
            fw::WindowOptions o;
            o.label = label;
            o.width = 400;
            o.height = 300;
            if (auto created = app.create_window(o); !created.ok()) ADD_FAILURE() << created.error().message;
        }
        runner = std::thread([&app, docs] {
            scenarios(app, docs);
            app.exit(0);
        });
    });
    auto app = builder.build();
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ((*app)->run({}), 0);
    // The thread uses the app by reference, so it has to end before `app` goes out of scope.
    runner.join();
    // WebKit's helper processes may still be writing their data folders as they end.
    std::error_code ignored;
    // The error_code overload does not throw, so leftovers in the folder cannot fail the test.
    fs::remove_all(root, ignored);
}

}  // namespace
