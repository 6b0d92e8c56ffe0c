/*
 * Turns a blocking question from a worker thread into a GTK dialog on the main loop. The asking
 * thread posts a job that calls show() and then waits on a future; show() hangs a Session on the
 * dialog's signals, and either a response or the owner's destruction leads to end(), which answers
 * and frees the Session. The Waiter links the two threads and is the only state they share. An
 * empty answer stands for both a dismissed dialog and one that failed.
 */
#include "gtk_file_dialogs.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <future>

#include "app.hpp"

namespace kova::dialogs {

namespace {

using native::DialogRequest;
using Answer = std::optional<std::string>;

// Answered exactly once; a dialog that never answers (its job dropped, its object gone) counts as failed.
struct Waiter {
    std::promise<Answer> promise;
    std::atomic<bool> done{false};
    void finish(Answer answer) {
        // Only the first call sets the promise, since a second set_value would throw. After a
        // normal answer the destructor's own call therefore does nothing.
        if (!done.exchange(true)) promise.set_value(std::move(answer));
    }
    ~Waiter() { finish(std::nullopt); }
};

// Lives from show() to end() and is touched on the main loop only. `owner` is null when there is
// no parent window or when that window is being destroyed.
struct Session {
    std::shared_ptr<Waiter> waiter;
    GtkFileChooserNative* dialog = nullptr;
    GtkWidget* owner = nullptr;
    gulong owner_handler = 0;
    std::string default_extension;  // empty: none
};

// Windows matches file types without regard to case; a bracket per letter does the same in a glob.
std::string pattern_for(const std::string& ext) {
    // "mp3" becomes "*.[mM][pP]3"; a lone "*" is kept as it is, since "*.*" would leave out names
    // without a dot.
    if (ext == "*") return "*";
    std::string pattern = "*.";
    for (char c : ext) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// A name typed without an extension gets the default one, unless that names an existing file, which the
// user was never asked to replace.
std::string with_default_extension(const std::string& path, const std::string& ext) {
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Any dot in the last path component counts as an extension, so "a.txt" and ".profile" stay as
    // typed, while "/d/report" with "docx" becomes "/d/report.docx".
    if (ext.empty() || name.empty() || name.find('.') != std::string::npos) return path;
    std::string candidate = path + "." + ext;
    struct stat st {};
    // lstat does not follow links, so a dangling symlink of that name also counts as existing.
    return ::lstat(candidate.c_str(), &st) == 0 ? path : candidate;
}

// The handlers go first, so that neither the owner nor the dialog can call back with a deleted
// Session. It must run once per Session, and `s` is gone afterwards.
void end(Session* s, Answer answer) {
    if (s->owner) g_signal_handler_disconnect(s->owner, s->owner_handler);
    g_signal_handlers_disconnect_by_data(s->dialog, s);
    s->waiter->finish(std::move(answer));
    // Released once the dialog's own signal emission is over.
    g_idle_add(
        [](gpointer dialog) {
            g_object_unref(dialog);
            return G_SOURCE_REMOVE;
        },
        s->dialog);
    delete s;
}

// Any response but accept leaves the answer empty, and so does an accepted choice without a local
// file name.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* s = static_cast<Session*>(data);
    Answer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            answer = with_default_extension(file, s->default_extension);
            g_free(file);
        }
    }
    end(s, std::move(answer));
}

// The window that owned the dialog went away: the dialog goes with it, as dismissed.
void on_owner_destroyed(GtkWidget*, gpointer data) {
    auto* s = static_cast<Session*>(data);
    // Cleared so that end() does not disconnect from a widget in the middle of its destruction.
    s->owner = nullptr;
    // Hidden before the answer goes out, so whoever receives it no longer sees the dialog.
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(s->dialog));
    end(s, std::nullopt);
}

// Runs on the main loop and returns while the dialog is still open; the Session carries the waiter
// on to the signal handlers.
void show(fw::App& app, std::shared_ptr<Waiter> waiter, const DialogRequest& request, bool save) {
    GtkWindow* owner = nullptr;
    if (request.owner) {
        void* window = app.backend().native_window(*request.owner);
        // An unknown label or a window of another kind is no failure: the dialog is shown without
        // a parent.
        if (window && GTK_IS_WINDOW(window)) owner = GTK_WINDOW(window);
    }
    auto* s = new Session;
    s->waiter = std::move(waiter);
    s->dialog = gtk_file_chooser_native_new(request.title ? request.title->c_str() : nullptr, owner,
                                            save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(s->dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(s->dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    if (request.filters.empty()) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All Files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
    for (const auto& filter : request.filters) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, pattern_for(ext).c_str());
        gtk_file_chooser_add_filter(chooser, f);
    }
    // A leading "*" names no real extension, so the default stays empty.
    if (!request.filters.empty() && !request.filters[0].extensions.empty() && request.filters[0].extensions[0] != "*")
        s->default_extension = request.filters[0].extensions[0];
    // A folder that cannot be entered leaves the chooser where it would start anyway.
    if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    // GTK takes a suggested name only when saving.
    if (request.file_name && save) gtk_file_chooser_set_current_name(chooser, request.file_name->c_str());

    g_signal_connect(s->dialog, "response", G_CALLBACK(on_response), s);
    if (owner) {
        s->owner = GTK_WIDGET(owner);
        s->owner_handler = g_signal_connect(owner, "destroy", G_CALLBACK(on_owner_destroyed), s);
    }
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(s->dialog));
}

class GtkFileDialogs final : public native::FileDialogs {
public:
    Answer open_file(fw::App& app, const DialogRequest& request) override { return ask(app, request, false); }
    Answer save_file(fw::App& app, const DialogRequest& request) override { return ask(app, request, true); }

private:
    static Answer ask(fw::App& app, const DialogRequest& request, bool save) {
        // Waiting here would block the loop that has to show the dialog.
        if (app.on_main_thread()) return std::nullopt;
        auto waiter = std::make_shared<Waiter>();
        // Taken before the waiter moves into the job. This thread must keep no reference of its
        // own: if the job is dropped, the last reference goes with it, ~Waiter answers, and get()
        // returns instead of waiting forever.
        auto answer = waiter->promise.get_future();
        app.post_main([&app, waiter = std::move(waiter), request, save]() mutable { show(app, std::move(waiter), request, save); });
        return answer.get();
    }
};

}  // namespace

std::shared_ptr<native::FileDialogs> make_gtk_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace kova::dialogs
