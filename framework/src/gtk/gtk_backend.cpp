/*
 * Shows the host's pages in GTK windows with WebKit views and carries their requests to the host
 * and back. Pages load over the kova scheme, which asks the host for assets, and send commands
 * over the ipc scheme, which become Invokes. Answers may come from any thread, so they return
 * through post() to the main thread, where all GTK and WebKit calls are made. Each window has a
 * Win, owned by wins_ and reachable from its widgets, until the destroy signal removes it. Page
 * loads, closing and dropped files are put to the host through the attached BackendHost.
 */
#include "gtk_backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "../page_server.hpp"

namespace kova::fw {

namespace {

// Without a trailing slash, the form in which an Origin header carries it; that header is compared
// with it whole.
constexpr const char* kAppOrigin = "kova://localhost";
// The user-script pattern of the application's pages: the interface and its invoke key go to them only;
// a blob:, data: or any other document in the window gets nothing, though a blob URL made by our page
// shares its origin.
const gchar* const kAppPages[] = {"kova://localhost/*", nullptr};

// A page of the application itself; a blob: URL made by such a page shares its origin but is not one.
bool app_page(const char* uri) {
    return uri && std::string(uri).rfind(std::string(kAppOrigin) + "/", 0) == 0;
}
// The limit for each window. Every parked request holds a reference, so a page that keeps sending
// bad keys would otherwise grow the list without end.
constexpr size_t kMaxOrphans = 64;

// What is kept about one window. The widgets belong to GTK and point back here through their
// "kova-win" data; on_destroy clears both pointers before the record is freed.
struct Win {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool maximized = false;
    std::string app_id;
    std::vector<WebKitURISchemeRequest*> orphans;  // requests that get no answer (wrong invoke key)
    std::string last_page;                          // the application page the window last showed
    // The local files of the drag over the view, as WebKit fetched its uri-list; the context is held so
    // that a later drag can never be mistaken for it.
    GdkDragContext* drag = nullptr;
    // Filled by on_drag_data and taken by on_drag_drop; empty when the drag carries no local file.
    std::vector<std::string> drag_paths;
    std::vector<WebKitUserScript*> once_scripts;  // of the load after the page process ended
    // Each entry holds its own reference besides the content manager's, so a script is first
    // removed from the manager and then released. After this a later load of the page no longer
    // runs them.
    void forget_once_scripts() {
        WebKitUserContentManager* content = view ? webkit_web_view_get_user_content_manager(view) : nullptr;
        for (auto* script : once_scripts) {
            if (content) webkit_user_content_manager_remove_script(content, script);
            webkit_user_script_unref(script);
        }
        once_scripts.clear();
    }
    // The held context and its paths go together, so paths of one drag are never left beside the
    // context of another.
    void forget_drag() {
        if (drag) g_object_unref(drag);
        drag = nullptr;
        drag_paths.clear();
    }
};

std::string lower(std::string s) {
    // The GLib function changes ASCII letters only and ignores the locale, so Content-Type becomes
    // content-type under any language setting.
    for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
    return s;
}

// The answer's bytes are handed to WebKit as they are: the GBytes owns the vector, so a large body is
// never copied (a fresh copy of tens of MiB costs as much in page faults as the copy itself).
void finish_with(WebKitURISchemeRequest* request, int status, const std::string& type, Bytes body,
                 const std::map<std::string, std::string>& headers) {
    // On the heap, as WebKit may still read the stream after this function has returned. The free
    // function deletes the vector with the last reference to the GBytes.
    auto* owned = new Bytes(std::move(body));
    const gint64 length = static_cast<gint64>(owned->size());
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(h, "Content-Type", type.c_str());
    // Appended, not replaced: a Content-Type among the caller's headers would stand beside the one
    // set above.
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership of h
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response keeps the stream and the stream keeps the bytes, so only the local references
    // go here. A reference the caller took on the request is still the caller's to drop.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The window's class: set before realisation it is what GTK announces; afterwards the property is changed
// on the X11 window (the window manager follows it) or the Wayland surface gets the new application id.
void apply_app_id(Win* w) {
    const std::string& id = w->app_id;
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    // No GdkWindow means the widget is not realised yet.
    if (!gdk) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(w->window), id.c_str(), id.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        return;
    }
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_WINDOW(gdk)) {
        // WM_CLASS holds two strings, instance and class, each with its terminating zero. The id
        // "kova" gives 4 + 1 + 4 + 1 = 10 bytes, and data.size() counts both zeros.
        std::string data = id + '\0' + id + '\0';
        gdk_property_change(gdk, gdk_atom_intern_static_string("WM_CLASS"), gdk_atom_intern_static_string("STRING"), 8,
                            GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(data.data()), static_cast<gint>(data.size()));
        return;
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_WINDOW(gdk)) gdk_wayland_window_set_application_id(gdk, id.c_str());
#endif
}

// The editors zoom their documents themselves and the page must keep its scale. WebKitGTK's own pinch
// runs beside the page's touch handling and stands down only once the page's answer to the second
// finger arrives, so a busy page got the whole window scaled. WebKit offers no setting for it; its
// zoom gesture is reachable by the name it keeps it under (absent in other versions: nothing done).
void disable_view_pinch(WebKitWebView* view) {
    auto* zoom = static_cast<GObject*>(g_object_get_data(G_OBJECT(view), "wk-view-zoom-gesture"));
    if (!zoom || !GTK_IS_GESTURE_ZOOM(zoom)) return;
    // Phase NONE keeps the widget's events from the gesture. The handlers connected with the view
    // as their data are blocked as well, so the gesture cannot act on the view through them.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(zoom), GTK_PHASE_NONE);
    g_signal_handlers_block_matched(zoom, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, view);
}

// Ends the request with an error but leaves its reference count alone; callers that hold a
// reference drop it afterwards.
void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

class GtkBackend final : public Backend {
public:
    // Must be constructed on the thread that will run the loop, because that thread is recorded
    // here as the main one.
    GtkBackend(const GtkBackendOptions& options) : options_(options), main_thread_(std::this_thread::get_id()) {
        // An empty directory option is passed as null, which leaves the choice of folder to
        // WebKit.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", options.data_dir.empty() ? nullptr : options.data_dir.c_str(),
            "base-cache-directory", options.cache_dir.empty() ? nullptr : options.cache_dir.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        // Registered as secure, the schemes are not treated as insecure content; registered for
        // CORS, they let a kova page fetch from ipc, which is another origin to it.
        for (const char* scheme : {"kova", "ipc"}) {
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        }
        webkit_web_context_register_uri_scheme(context_, "kova", &GtkBackend::on_kova_scheme, this, nullptr);
        webkit_web_context_register_uri_scheme(context_, "ipc", &GtkBackend::on_ipc_scheme, this, nullptr);
    }

    ~GtkBackend() override {
        for (auto& [label, win] : wins_)
            if (win->window) gtk_widget_destroy(win->window);
        if (context_) g_object_unref(context_);
    }

    void attach(BackendHost* host) override { host_ = host; }

    void post(std::function<void()> fn) override {
        // One closure waiting in the main loop. It carries its source id so that it can take
        // itself out of posted_ when it runs.
        struct Posted {
            GtkBackend* backend;
            std::function<void()> fn;
            guint id = 0;
        };
        // Held until the id is stored and listed. The main loop may start the callback at once on
        // its own thread, and the callback takes this lock before it reads the id.
        std::lock_guard lock(posted_mu_);
        if (stopped_) return;
        auto* posted = new Posted{this, std::move(fn)};
        // Default priority lies ahead of GTK's redraws, so posted work is not held back by a busy
        // window.
        posted->id = g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Posted*>(data);
                {
                    // The id is removed before the work runs, so run() never tries to remove a
                    // source that has finished. The lock is released before fn(), which may call
                    // post() itself.
                    std::lock_guard lock(p->backend->posted_mu_);
                    p->backend->posted_.erase(p->id);
                }
                p->fn();
                return G_SOURCE_REMOVE;
            },
            posted, [](gpointer data) { delete static_cast<Posted*>(data); });
        posted_.insert(posted->id);
    }

    bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

    void run(std::function<void()> on_started) override {
        post(std::move(on_started));
        running_ = true;
        gtk_main();
        running_ = false;
        std::set<guint> pending;
        {
            // Setting the flag and taking the ids under one lock leaves no gap: a post() comes
            // either before and is removed below, or after and is dropped. The flag stays set, so
            // a backend serves one run.
            std::lock_guard lock(posted_mu_);
            stopped_ = true;
            pending.swap(posted_);
        }
        // Outside the lock, because destroying a closure can release an unanswered command, whose
        // destructor calls post() and takes the same mutex.
        for (guint id : pending) g_source_remove(id);  // drops each closure unrun
    }

    bool running() const override { return running_; }

    void quit() override {
        // gtk_main_quit needs a running loop; before run() this does nothing and is not
        // remembered.
        if (gtk_main_level() > 0) gtk_main_quit();
    }

    // Xlib defines Status as a macro, so the result type is spelled out here.
    Result<void> create_window(const WindowOptions& o, const std::vector<std::string>& scripts) override {
        auto win = std::make_unique<Win>();
        win->label = o.label;
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Added before the first load, so that they are in place when the first page starts. They
        // run in the top frame alone and before the page's own scripts.
        for (const auto& source : scripts) {
            WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppPages, nullptr);
            webkit_user_content_manager_add_script(content, script);
            // The manager has its own reference; the one from creation is no longer needed.
            webkit_user_script_unref(script);
        }
        // The developer tools depend on the variable being present, not on its value:
        // KOVA_DEVTOOLS=0 turns them on too.
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", g_getenv("KOVA_DEVTOOLS") != nullptr,
            "enable-write-console-messages-to-stdout", options_.console_to_stdout,
            "javascript-can-open-windows-automatically", FALSE,
            "allow-file-access-from-file-urls", FALSE,
            "allow-universal-access-from-file-urls", FALSE,
            "enable-back-forward-navigation-gestures", FALSE, nullptr);
        win->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                                 content, "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        if (!win->view) return fail("could not create the web view");
        disable_view_pinch(win->view);
        win->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(win->window), o.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(win->window), o.width, o.height);
        // Either limit is enough to set the hint; the other then stays as given, and two zeros
        // mean no minimum.
        if (o.min_width > 0 || o.min_height > 0) {
            GdkGeometry hints{};
            hints.min_width = o.min_width;
            hints.min_height = o.min_height;
            gtk_window_set_geometry_hints(GTK_WINDOW(win->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        gtk_window_set_decorated(GTK_WINDOW(win->window), o.decorations);
        if (o.center) gtk_window_set_position(GTK_WINDOW(win->window), GTK_WIN_POS_CENTER);
        win->app_id = o.app_id;
        // Before the window is realised, so it takes the first branch of apply_app_id.
        if (!win->app_id.empty()) apply_app_id(win.get());
        gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->view));

        // Moving the unique_ptr into the map does not move the Win, so this pointer stays good
        // afterwards. The widgets get it before the signals are connected, as the handlers find
        // their record through it.
        Win* raw = win.get();
        g_object_set_data(G_OBJECT(win->view), "kova-win", raw);
        g_object_set_data(G_OBJECT(win->window), "kova-win", raw);
        g_signal_connect(win->window, "delete-event", G_CALLBACK(&GtkBackend::on_delete), this);
        g_signal_connect(win->window, "destroy", G_CALLBACK(&GtkBackend::on_destroy), this);
        g_signal_connect(win->window, "window-state-event", G_CALLBACK(&GtkBackend::on_state), this);
        g_signal_connect(win->window, "focus-in-event", G_CALLBACK(&GtkBackend::on_focus_in), this);
        g_signal_connect(win->view, "decide-policy", G_CALLBACK(&GtkBackend::on_decide_policy), this);
        g_signal_connect(win->view, "create", G_CALLBACK(&GtkBackend::on_create), this);
        g_signal_connect(win->view, "load-changed", G_CALLBACK(&GtkBackend::on_load_changed), this);
        g_signal_connect(win->view, "web-process-terminated", G_CALLBACK(&GtkBackend::on_terminated), this);
        g_signal_connect(win->view, "drag-data-received", G_CALLBACK(&GtkBackend::on_drag_data), this);
        g_signal_connect(win->view, "drag-drop", G_CALLBACK(&GtkBackend::on_drag_drop), this);
        wins_[o.label] = std::move(win);

        std::string page = o.page;
        while (!page.empty() && page.front() == '/') page.erase(0, 1);
        // Only after the record is in wins_, since handling the page's requests looks the window
        // up.
        webkit_web_view_load_uri(raw->view, (std::string(kAppOrigin) + "/" + page).c_str());
        // A hidden window still loads its page; show() brings it up later.
        if (o.visible) gtk_widget_show_all(raw->window);
#ifdef GDK_WINDOWING_WAYLAND
        // Wayland takes the id from the surface, which exists only now.
        if (!raw->app_id.empty() && gtk_widget_get_window(raw->window) && GDK_IS_WAYLAND_WINDOW(gtk_widget_get_window(raw->window)))
            apply_app_id(raw);
#endif
        return {};
    }

    bool has_window(const std::string& label) const override { return wins_.count(label) != 0; }

    std::vector<std::string> labels() const override {
        std::vector<std::string> out;
        for (const auto& [label, win] : wins_) out.push_back(label);
        return out;
    }

    void show(const std::string& label) override {
        // show_all and not just show, because the view inside a window created hidden has not been
        // shown either.
        if (Win* w = find(label)) gtk_widget_show_all(w->window);
    }
    void focus(const std::string& label) override {
        if (Win* w = find(label)) {
            gtk_window_deiconify(GTK_WINDOW(w->window));
            gtk_window_present(GTK_WINDOW(w->window));
        }
    }
    void request_close(const std::string& label) override {
        Win* w = find(label);
        if (!w) return;
        WindowEvent event{WindowEventKind::CloseRequested, label};
        // The host may destroy the window while handling this, so w is not used again; destroy()
        // looks the label up anew.
        host_->on_window_event(event);
        if (!event.prevent_close) destroy(label);
    }
    void destroy(const std::string& label) override {
        // Only starts it: the destroy signal leads to on_destroy, which frees the record and tells
        // the host.
        if (Win* w = find(label)) gtk_widget_destroy(w->window);
    }
    void set_title(const std::string& label, const std::string& title) override {
        if (Win* w = find(label)) gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
    }
    void set_icon(const std::string& label, const RgbaImage& icon) override {
        Win* w = find(label);
        // Four bytes for each pixel: a 32 by 32 picture needs 4096. A shorter buffer would be read
        // past its end, so the icon is left unchanged. The cast makes the whole product a size_t.
        if (!w || icon.width == 0 || icon.pixels.size() < size_t(icon.width) * icon.height * 4) return;
        GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                      int(icon.height), int(icon.width) * 4);
        // A list of sizes for the window manager to choose from, none above 256: GDK drops a picture
        // whose property would be larger than the X server takes in one request.
        GList* sizes = nullptr;
        int longest = int(std::max(icon.width, icon.height));
        // Brings the longer side to `side` and the other in proportion: 512 by 128 at 64 gives 64
        // by 16. The product is 64 bits wide, and 1000 by 2 at 16 would round to a height of 0, so
        // 1 is the least.
        auto scaled = [&](int side) {
            int width = std::max(1, int(int64_t(icon.width) * side / longest));
            int height = std::max(1, int(int64_t(icon.height) * side / longest));
            return gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_HYPER);
        };
        // A 512 by 512 picture gives 256, 128, 64, 48, 32 and 16; a 48 by 48 one gives itself, 32
        // and 16, so nothing is enlarged. The unscaled picture gets an extra reference because
        // freeing the list drops one for every entry.
        sizes = g_list_append(sizes, longest <= 256 ? g_object_ref(pixbuf) : scaled(256));
        for (int side : {128, 64, 48, 32, 16})
            if (side < std::min(longest, 256)) sizes = g_list_append(sizes, scaled(side));
        gtk_window_set_icon_list(GTK_WINDOW(w->window), sizes);
        g_list_free_full(sizes, g_object_unref);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    void set_app_id(const std::string& label, const std::string& app_id) override {
        Win* w = find(label);
        // An empty id keeps the one in force, and an unchanged one costs no call to the display.
        if (!w || app_id.empty() || app_id == w->app_id) return;
        w->app_id = app_id;
        apply_app_id(w);
    }
    void minimize(const std::string& label) override {
        if (Win* w = find(label)) gtk_window_iconify(GTK_WINDOW(w->window));
    }
    void toggle_maximize(const std::string& label) override {
        Win* w = find(label);
        if (!w) return;
        if (gtk_window_is_maximized(GTK_WINDOW(w->window))) gtk_window_unmaximize(GTK_WINDOW(w->window));
        else gtk_window_maximize(GTK_WINDOW(w->window));
    }
    bool is_maximized(const std::string& label) const override {
        auto it = wins_.find(label);
        return it != wins_.end() && gtk_window_is_maximized(GTK_WINDOW(it->second->window));
    }
    bool is_focused(const std::string& label) const override {
        auto it = wins_.find(label);
        return it != wins_.end() && gtk_window_is_active(GTK_WINDOW(it->second->window));
    }
    void* native_window(const std::string& label) override {
        Win* w = find(label);
        return w ? w->window : nullptr;
    }
    void start_dragging(const std::string& label) override {
        Win* w = find(label);
        if (!w) return;
        GdkDisplay* display = gtk_widget_get_display(w->window);
        // The request comes from a page's command and brings no button event, so the pointer's
        // place is read from the display. The drag is begun as if by button 1, in root
        // coordinates.
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
    }
    void eval(const std::string& label, const std::string& script) override {
        // The length -1 means the text ends at its first zero byte. No callback is given, so
        // neither a result nor a script error comes back.
        if (Win* w = find(label))
            webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void snapshot(const std::string& label, const std::string& png_path, std::function<void(bool)> done) override {
        Win* w = find(label);
        if (!w) {
            done(false);
            return;
        }
        // Lives on the heap until the snapshot is ready, which is after this function has
        // returned; the callback's unique_ptr frees it.
        struct Job {
            std::string path;
            std::function<void(bool)> done;
        };
        webkit_web_view_get_snapshot(
            w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Job> job(static_cast<Job*>(data));
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                // True only when WebKit gave a picture and the whole file was written.
                bool ok = surface && cairo_surface_write_to_png(surface, job->path.c_str()) == CAIRO_STATUS_SUCCESS;
                if (surface) cairo_surface_destroy(surface);
                job->done(ok);
            },
            new Job{png_path, std::move(done)});
    }

private:
    // A command request in flight. Released without an answer (a wrong invoke key), it is parked until
    // its window goes away, so the page never hears back.
    struct Pending {
        Pending(GtkBackend* b, std::string l, WebKitURISchemeRequest* r) : backend(b), label(std::move(l)), request(r) {}
        // Hands the request, with its reference, to the one who answers. The destructor then finds
        // null and parks nothing.
        WebKitURISchemeRequest* take() { return std::exchange(request, nullptr); }
        ~Pending() {
            if (!request) return;
            // The last reference may go on any thread, while park() uses wins_ and so must run on
            // the main one. The members are copied because this object is gone by then.
            backend->post([backend = backend, label = label, r = request] { backend->park(label, r); });
        }
        GtkBackend* backend;
        std::string label;
        WebKitURISchemeRequest* request;
    };

    // Takes over the caller's reference. With the window already gone there is nothing to wait
    // for, so the request is ended at once.
    void park(const std::string& label, WebKitURISchemeRequest* r) {
        Win* win = find(label);
        if (!win) {
            finish_not_found(r);
            g_object_unref(r);
            return;
        }
        if (win->orphans.size() >= kMaxOrphans) {
            // The oldest one makes room: the 65th parked request ends the first with an error.
            finish_not_found(win->orphans.front());
            g_object_unref(win->orphans.front());
            win->orphans.erase(win->orphans.begin());
        }
        win->orphans.push_back(r);
    }

    // The request body in large reads straight into the vector, which grows by doubling (WebKit sends no
    // Content-Length to size it up front).
    static Bytes read_body(GInputStream* stream) {
        constexpr size_t kFirst = 256 * 1024;
        Bytes body;
        size_t used = 0;
        for (;;) {
            // The vector's size is the room available and `used` the part filled. A body of 600
            // KiB grows the room from 256 to 512 to 1024 KiB.
            if (used == body.size()) body.resize(std::max(kFirst, body.size() * 2));
            gssize n = g_input_stream_read(stream, body.data() + used, body.size() - used, nullptr, nullptr);
            // Zero is the end of the stream and a negative count an error; both stop the loop with
            // what was read so far.
            if (n <= 0) break;
            used += static_cast<size_t>(n);
        }
        // Cuts off the unfilled tail, which the growth had set to zeros.
        body.resize(used);
        if (body.capacity() > 2 * used + kFirst) body.shrink_to_fit();
        return body;
    }

    // Null for an unknown label. The pointer holds until on_destroy erases the record, so it
    // should not be kept across a call that can close the window.
    Win* find(const std::string& label) {
        auto it = wins_.find(label);
        return it == wins_.end() ? nullptr : it->second.get();
    }

    // Null once on_destroy has run, which is why the handlers test the result.
    static Win* win_of(gpointer object) { return static_cast<Win*>(g_object_get_data(G_OBJECT(object), "kova-win")); }

    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        Win* w = win_of(widget);
        if (!w) return FALSE;
        WindowEvent event{WindowEventKind::CloseRequested, w->label};
        backend->host_->on_window_event(event);
        // TRUE stops GTK here and the window stays; FALSE lets GTK destroy it, which leads to
        // on_destroy.
        return event.prevent_close ? TRUE : FALSE;
    }

    static void on_destroy(GtkWidget* widget, gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        Win* w = win_of(widget);
        if (!w) return;
        // A copy, since the label inside the record is freed by the erase below and is still
        // needed for the event.
        std::string label = w->label;
        // The parked requests end with the window: each gets an error and gives up the reference
        // park() took over.
        for (auto* request : w->orphans) {
            finish_not_found(request);
            g_object_unref(request);
        }
        w->forget_drag();
        // The view still exists at this point, as GTK tears the children down after the connected
        // handlers; the scripts are removed through it.
        w->forget_once_scripts();
        // Cleared before the erase, so a late signal from either widget finds null and not a freed
        // record.
        g_object_set_data(G_OBJECT(w->view), "kova-win", nullptr);
        g_object_set_data(G_OBJECT(widget), "kova-win", nullptr);
        backend->wins_.erase(label);
        // Sent last, so that has_window() is already false when the host handles it.
        WindowEvent event{WindowEventKind::Destroyed, label};
        backend->host_->on_window_event(event);
    }

    static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
        if (Win* w = win_of(widget)) w->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        return FALSE;
    }

    static gboolean on_focus_in(GtkWidget* widget, GdkEvent*, gpointer self) {
        if (Win* w = win_of(widget)) {
            WindowEvent event{WindowEventKind::Focused, w->label};
            static_cast<GtkBackend*>(self)->host_->on_window_event(event);
        }
        // Not consumed: GTK must see the event too, to pass the keyboard focus on to the view.
        return FALSE;
    }

    // Top-level navigation stays on the application origin; links elsewhere are the page's to route.
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // Frames may hold blob:, data: and about: documents, and a navigation cannot tell a frame's from
            // the window's; the response can. The window's own document is an application page or nothing,
            // refused before it replaces the page.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (app_page(uri)) return FALSE;
            refused_page(view, uri);
            // The ignore is the answer, and TRUE tells WebKit that one was given. FALSE elsewhere
            // leaves the decision to its default.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        std::string target = uri ? uri : "";
        // Wider than app_page(), because this step sees the navigations of frames too; the
        // response step above narrows it for the window's own document.
        bool own = target.rfind(std::string(kAppOrigin) + "/", 0) == 0 || target == kAppOrigin ||
                   target.rfind("about:", 0) == 0 || target.rfind("blob:", 0) == 0 || target.rfind("data:", 0) == 0;
        // A new window is refused whatever its address, even for an application page.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !own) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // WebKit asks for the drag's data while the pointer moves over the view; this handler runs before
    // WebKit's own and only looks, noting the local files of a uri-list.
    static void on_drag_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
        Win* w = win_of(view);
        if (!w || !data || gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
        // The data can arrive more than once during a drag; each delivery replaces the list, so no
        // path is entered twice.
        w->forget_drag();
        w->drag = GDK_DRAG_CONTEXT(g_object_ref(context));
        gchar** uris = gtk_selection_data_get_uris(data);
        for (gchar** uri = uris; uri && *uri; ++uri) {
            gchar* host = nullptr;
            gchar* path = g_filename_from_uri(*uri, &host, nullptr);
            // Only files of this machine: another host's name would be a network path in disguise.
            if (path && (!host || !*host || g_ascii_strcasecmp(host, "localhost") == 0)) w->drag_paths.emplace_back(path);
            g_free(path);
            g_free(host);
        }
        g_strfreev(uris);
    }

    // A drop of local files goes to the host first. Taken, it ends here (TRUE keeps WebKit from handling it
    // and from loading the file); otherwise WebKit hands it to the page as an ordinary drop.
    static gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self) {
        Win* w = win_of(view);
        // The context held since on_drag_data cannot have been freed and reused, so equal pointers
        // mean the same drag.
        if (!w || w->drag != context || w->drag_paths.empty()) return FALSE;
        // Paths and label are taken out before the record is cleared and before the host is
        // called, as the host may close the window.
        std::vector<std::string> paths = std::move(w->drag_paths);
        std::string label = w->label;
        w->forget_drag();
        if (!static_cast<GtkBackend*>(self)->host_->on_files_dropped(label, paths)) return FALSE;
        // Reports success without asking the source to delete, so the dropped files stay where
        // they were.
        gtk_drag_finish(context, TRUE, FALSE, time);
        return TRUE;
    }

    // Null gives WebKit no view to open, so a script's request for a new window yields none.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // Only writes the message; the callers do the refusing. The address is cut at 64 characters
    // because a data: URL can contain a whole document.
    static void refused_page(WebKitWebView* view, const char* uri) {
        Win* w = win_of(view);
        std::fprintf(stderr, "[kova-fw] window %s may not leave the application for %s\n", w ? w->label.c_str() : "?",
                     uri ? std::string(uri).substr(0, 64).c_str() : "(none)");
    }

    // The window shows the application's pages and nothing else: a document of another kind that was
    // committed all the same (one that needed no response to decide on) is replaced by the last page of
    // the application the window showed. No address yet is the window's first load, not a page leaving.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_COMMITTED) {
            Win* w = win_of(view);
            if (!uri || app_page(uri)) {
                if (w && uri) w->last_page = uri;
                return;
            }
            refused_page(view, uri);
            // With no application page shown so far, the root of the application is loaded. Either
            // address passes app_page(), so the replacement is not itself replaced.
            webkit_web_view_load_uri(view, w && !w->last_page.empty() ? w->last_page.c_str() : (std::string(kAppOrigin) + "/").c_str());
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (Win* w = win_of(view)) {
            // They have run by now, as they start with the document; left in place they would run
            // again at the next load.
            w->forget_once_scripts();
            WindowEvent e{WindowEventKind::Loaded, w->label};
            static_cast<GtkBackend*>(self)->host_->on_window_event(e);
        }
    }

    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
        Win* w = win_of(view);
        std::fprintf(stderr, "[kova-fw] the page process of window %s ended (%s)\n", w ? w->label.c_str() : "?",
                     reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
        if (!w) return;
        WindowEvent event{WindowEventKind::PageEnded, w->label};
        static_cast<GtkBackend*>(self)->host_->on_window_event(event);
        if (!event.reload) return;
        // Clears scripts left from an earlier reload whose page process ended before the load
        // finished, so sets do not pile up.
        w->forget_once_scripts();
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
        for (const auto& source : event.once_scripts) {
            WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppPages, nullptr);
            webkit_user_content_manager_add_script(content, script);
            // Keeps the reference from creation, unlike in create_window, because removing the
            // script later needs the pointer.
            w->once_scripts.push_back(script);
        }
        // After the scripts are added, so that this load gets them.
        webkit_web_view_reload(view);
    }

    static void on_kova_scheme(WebKitURISchemeRequest* request, gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (!uri || std::string(uri).rfind(std::string(kAppOrigin), 0) != 0) {
            finish_not_found(request);
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        // The answer comes later, so the request is held until the posted closure has finished it.
        g_object_ref(request);
        backend->host_->on_asset_request(path ? path : "/", [backend, request](std::optional<ServedAsset> asset) {
            // Shared, as std::function needs a copyable closure; this way the body is moved along
            // and not copied. The host may answer on any thread, and post() brings the answer back
            // to the main one.
            auto shared = std::make_shared<std::optional<ServedAsset>>(std::move(asset));
            backend->post([request, shared] {
                if (!*shared) finish_not_found(request);
                else {
                    std::map<std::string, std::string> headers;
                    if ((*shared)->csp) headers["Content-Security-Policy"] = *(*shared)->csp;
                    finish_with(request, 200, (*shared)->content_type, std::move((*shared)->body), headers);
                }
                g_object_unref(request);
            });
        });
    }

    static std::map<std::string, std::string> cors_headers(const std::string& origin) {
        std::map<std::string, std::string> h;
        // Any other origin gets no headers at all, so the browser engine keeps the answer from
        // that page.
        if (origin == kAppOrigin) {
            h["Access-Control-Allow-Origin"] = origin;
            h["Access-Control-Allow-Methods"] = "POST, OPTIONS";
            h["Access-Control-Allow-Headers"] = "*";
            // In seconds: the engine may reuse a preflight answer for ten minutes instead of
            // asking before each command.
            h["Access-Control-Max-Age"] = "600";
            // Without this entry the page's script could not read the error code from the answer.
            h["Access-Control-Expose-Headers"] = "Content-Type, X-Kova-Error-Code";
        }
        return h;
    }

    static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        std::map<std::string, std::string> headers;
        if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
            // Names are stored in lower case, so the lookups below work however the sender wrote
            // them. A name that comes twice keeps its last value.
            soup_message_headers_foreach(
                h,
                [](const char* name, const char* value, gpointer data) {
                    (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
                },
                &headers);
        }
        std::string origin = headers.count("origin") ? headers["origin"] : "";
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        // A preflight carries no command; it is answered here with the headers alone and never
        // reaches the host.
        if (method && std::string(method) == "OPTIONS") {
            finish_with(request, 204, "text/plain", {}, cors_headers(origin));
            return;
        }
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        Win* w = view ? win_of(view) : nullptr;
        if (!w) {
            finish_not_found(request);
            return;
        }
        // Commands come from the application's own pages only, whatever the request's origin says.
        if (!app_page(webkit_web_view_get_uri(view))) {
            std::fprintf(stderr, "[kova-fw] a command from a page that is not the application's was refused\n");
            finish_with(request, 403, "text/plain", {}, cors_headers(origin));
            return;
        }
        Invoke inv;
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::string cmd = percent_decode(path ? path : "");
        // The path carries the command's name: "/greet" becomes "greet". Only one leading slash is
        // taken off.
        if (!cmd.empty() && cmd.front() == '/') cmd.erase(0, 1);
        inv.request.cmd = cmd;
        inv.request.window_label = w->label;
        inv.request.webview_label = w->label;
        inv.request.origin = origin;
        inv.request.local = origin == kAppOrigin;
        inv.request.invoke_key = headers.count("x-kova-key") ? headers["x-kova-key"] : "";
        // The key travels in its own field, so it is not among the headers passed on with the
        // request.
        headers.erase("x-kova-key");
        Bytes body;
        if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
            body = read_body(stream);
            g_object_unref(stream);
        }
        std::string type = headers.count("content-type") ? headers["content-type"] : "";
        // A prefix test, so that "application/json; charset=utf-8" counts as JSON too.
        if (type.rfind("application/json", 0) == 0) {
            // The last argument turns exceptions off, since none may pass through WebKit's C
            // callback. Text that does not parse, an empty body included, arrives as null.
            inv.request.body.json = Json::parse(body.begin(), body.end(), nullptr, false);
            if (inv.request.body.json.is_discarded()) inv.request.body.json = nullptr;
        } else {
            inv.request.body.raw = true;
            inv.request.body.bytes = std::move(body);
        }
        inv.request.headers = std::move(headers);

        // This reference belongs to the Pending: it is dropped after the answer below, or by way
        // of park() when there is none.
        g_object_ref(request);
        auto pending = std::make_shared<Pending>(backend, w->label, request);
        inv.responder = Responder([pending, origin](Reply reply) {
            // Taken before the post, so that releasing the responder afterwards does not also park
            // a request being answered.
            WebKitURISchemeRequest* r = pending->take();
            pending->backend->post([r, origin, reply = std::move(reply)]() mutable {
                auto headers = cors_headers(origin);
                switch (reply.kind) {
                    case Reply::Kind::Json: {
                        // Text that is already serialised goes out as it is. Otherwise the value
                        // is written here, with invalid UTF-8 replaced, because the default would
                        // throw.
                        std::string text = reply.json_text.empty()
                                               ? reply.json.dump(-1, ' ', false, Json::error_handler_t::replace)
                                               : std::move(reply.json_text);
                        finish_with(r, 200, "application/json", Bytes(text.begin(), text.end()), headers);
                        break;
                    }
                    case Reply::Kind::Bytes:
                        finish_with(r, 200, "application/octet-stream", std::move(reply.bytes), headers);
                        break;
                    case Reply::Kind::Error:
                        // Status 400 marks every failed command; the code goes in a header, so the
                        // body holds nothing but the message.
                        if (!reply.code.empty()) headers["X-Kova-Error-Code"] = reply.code;
                        finish_with(r, 400, "text/plain; charset=utf-8", Bytes(reply.error.begin(), reply.error.end()), headers);
                        break;
                }
                g_object_unref(r);
            });
        });
        // Last, because the host may answer before this returns; the request and its responder
        // must be complete by then.
        backend->host_->on_invoke(std::move(inv));
    }

    GtkBackendOptions options_;
    std::thread::id main_thread_;
    // Not owned. It has to be attached before the first window, as the handlers use it without a
    // check.
    BackendHost* host_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    // Used on the main thread only and therefore without a lock; other threads come in through
    // post().
    std::map<std::string, std::unique_ptr<Win>> wins_;
    // Guards posted_ and stopped_, the state that post() touches from other threads.
    std::mutex posted_mu_;
    // Ids of the sources that have not started yet; run() removes these when the loop ends.
    std::set<guint> posted_;
    bool stopped_ = false;
    // Atomic, so that running() can be asked from any thread.
    std::atomic<bool> running_{false};
};

}  // namespace

Result<std::unique_ptr<Backend>> make_gtk_backend(const GtkBackendOptions& options) {
    // The checking form returns false where gtk_init would end the process. It comes before the
    // backend is built, because its constructor already uses WebKit.
    if (!gtk_init_check(nullptr, nullptr)) return fail("no display: GTK could not be initialised");
    return std::unique_ptr<Backend>(std::make_unique<GtkBackend>(options));
}

}  // namespace kova::fw
