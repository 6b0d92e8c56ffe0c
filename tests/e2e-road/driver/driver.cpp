// The test driver of the end-to-end suite, linked only into the test build of the program (kova-suite-e2e).
// It does nothing unless KOVA_E2E_DRIVER names a socket path: then it listens there (mode 0600) and answers
// one JSON request per line, each carried out on the GTK main thread against the program's real windows:
//   {"op":"windows"}                                  -> {"ok":true,"value":[{"id","title","uri","visible","active"}]}
//   {"op":"eval","id":N,"body":"return 1+1"}         -> the body runs as an async function in the page;
//                                                        its JSON-able result comes back as "value"
//   {"op":"keys","id":N,"keys":[{"key":"s","ctrl":true}], "text":"abc"}  -> real GDK key events
//   {"op":"shot","id":N,"path":"/x.png"}              -> a PNG of the page
//   {"op":"close","id":N}                             -> the window manager's close (through the close guard)
//   {"op":"drop","id":N,"paths":["/a.md"]}            -> a drag of local files dropped on the page
//   {"op":"click","id":N,"x":10,"y":20,"count":1,"shift":false} -> real GDK pointer events: a primary-button click there
//   {"op":"drag","id":N,"x":10,"y":20,"x2":60,"y2":20,"steps":8} -> a press, held motion in steps, a release
//   {"op":"touch","id":N,"fingers":[{"x":10,"y":20,"x2":40,"y2":20}],"steps":8,"count":1}
//                                                     -> real GDK touch events from a touch screen at a hand's
//                                                        pace: every finger down at once, moved together in
//                                                        steps, lifted together; count times over (a double tap
//                                                        is count 2, no steps)
//   {"op":"wheel","id":N,"x":10,"y":20,"up":true,"ctrl":true,"count":1} -> wheel notches there (Ctrl held: a zoom)
//   {"op":"size","id":N,"width":390,"height":844}     -> resizes the window, below its minimum size too (a
//                                                        phone-sized window the desktop never makes itself)
// Windows are numbered in the order the driver first sees them; a number is never reused.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
using Reply = std::promise<Json>;

Json fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }
Json done(Json value = nullptr) { return {{"ok", true}, {"value", std::move(value)}}; }

int next_id = 1;

WebKitWebView* view_of(GtkWindow* w) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

// The program's windows that hold a web view, each with its driver number.
std::vector<std::pair<int, GtkWindow*>> windows() {
    std::vector<std::pair<int, GtkWindow*>> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (!view_of(w)) continue;
        int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "kova-e2e-id"));
        if (!id) {
            id = next_id++;
            g_object_set_data(G_OBJECT(w), "kova-e2e-id", GINT_TO_POINTER(id));
        }
        out.emplace_back(id, w);
    }
    g_list_free(all);
    return out;
}

GtkWindow* window_by_id(int id) {
    for (auto& [n, w] : windows())
        if (n == id) return w;
    return nullptr;
}

void send_key(GtkWindow* win, guint keyval, guint state) {
    GtkWidget* view = GTK_WIDGET(view_of(win));
    GdkWindow* target = gtk_widget_get_window(view);
    if (!target) return;
    GdkDisplay* display = gtk_widget_get_display(view);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) code = keys[0].keycode;
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(target));
        e->key.send_event = FALSE;
        e->key.time = GDK_CURRENT_TIME;
        e->key.state = state;
        e->key.keyval = keyval;
        e->key.hardware_keycode = code;
        gdk_event_set_device(e, keyboard);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
}

Json do_keys(GtkWindow* win, const Json& req) {
    gtk_window_present(win);
    gtk_widget_grab_focus(GTK_WIDGET(view_of(win)));
    for (const auto& k : req.value("keys", Json::array())) {
        std::string name = k.value("key", "");
        guint keyval = name.size() == 1 ? gdk_unicode_to_keyval(static_cast<unsigned char>(name[0])) : gdk_keyval_from_name(name.c_str());
        if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return fail("unknown key " + name);
        guint state = (k.value("ctrl", false) ? GDK_CONTROL_MASK : 0) | (k.value("shift", false) ? GDK_SHIFT_MASK : 0) |
                      (k.value("alt", false) ? GDK_MOD1_MASK : 0);
        send_key(win, keyval, state);
    }
    std::string text = req.value("text", "");
    for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) send_key(win, gdk_unicode_to_keyval(g_utf8_get_char(p)), 0);
    return done();
}

// The web view of a window made ready for pointer events: shown in front with the focus, and the offsets
// from the page's CSS pixels to the view's window (when the view draws into its parent's) and to the screen.
struct Aim {
    GtkWidget* view = nullptr;
    GdkWindow* target = nullptr;
    GdkDevice* pointer = nullptr;
    double dx = 0, dy = 0;
    gint ox = 0, oy = 0;

    explicit Aim(GtkWindow* win) {
        view = GTK_WIDGET(view_of(win));
        target = gtk_widget_get_window(view);
        if (!target) return;
        gtk_window_present(win);
        gtk_widget_grab_focus(view);
        pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
        if (!gtk_widget_get_has_window(view)) {
            GtkAllocation a;
            gtk_widget_get_allocation(view, &a);
            dx = a.x;
            dy = a.y;
        }
        gdk_window_get_origin(target, &ox, &oy);
    }

    static guint32 now() { return static_cast<guint32>(g_get_monotonic_time() / 1000); }

    // (x, y) are in the view's window, offsets already added.
    void motion(double x, double y, guint state) const {
        GdkEvent* m = gdk_event_new(GDK_MOTION_NOTIFY);
        m->motion.window = GDK_WINDOW(g_object_ref(target));
        m->motion.time = now();
        m->motion.x = x;
        m->motion.y = y;
        m->motion.x_root = ox + x;
        m->motion.y_root = oy + y;
        m->motion.state = state;
        gdk_event_set_device(m, pointer);
        gtk_main_do_event(m);
        gdk_event_free(m);
    }

    void button(GdkEventType type, double x, double y, guint held = 0) const {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(target));
        e->button.time = now();
        e->button.x = x;
        e->button.y = y;
        e->button.x_root = ox + x;
        e->button.y_root = oy + y;
        e->button.button = 1;
        e->button.state = held | (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
        gdk_event_set_device(e, pointer);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
};

// A click of the primary button at (x, y), the page's CSS pixels: a motion there, then a press and a
// release (count times, the second press as the double-press event), as WebKit takes them from the window system;
// with "shift" true, Shift held (a second pick added to a selection).
Json do_click(GtkWindow* win, const Json& req) {
    Aim aim(win);
    if (!aim.target) return fail("the window is not shown");
    double x = req.value("x", 0.0) + aim.dx, y = req.value("y", 0.0) + aim.dy;
    guint held = req.value("shift", false) ? GDK_SHIFT_MASK : 0;
    aim.motion(x, y, held);
    int count = req.value("count", 1);
    for (int i = 0; i < count; ++i) {
        // WebKit drops a press that a double-press event follows (it peeks at the queue, which events
        // handed over directly are not in): the second press goes as the double-press alone.
        aim.button(i == 1 ? GDK_2BUTTON_PRESS : GDK_BUTTON_PRESS, x, y, held);
        aim.button(GDK_BUTTON_RELEASE, x, y, held);
    }
    return done();
}

// Wheel notches at (x, y), up or down, with Ctrl held when asked (the editors zoom on Ctrl+wheel).
Json do_wheel(GtkWindow* win, const Json& req) {
    Aim aim(win);
    if (!aim.target) return fail("the window is not shown");
    double x = req.value("x", 0.0) + aim.dx, y = req.value("y", 0.0) + aim.dy;
    guint state = req.value("ctrl", false) ? GDK_CONTROL_MASK : 0;
    int count = std::max(1, req.value("count", 1));
    for (int i = 0; i < count; ++i) {
        GdkEvent* e = gdk_event_new(GDK_SCROLL);
        e->scroll.window = GDK_WINDOW(g_object_ref(aim.target));
        e->scroll.time = Aim::now();
        e->scroll.x = x;
        e->scroll.y = y;
        e->scroll.x_root = aim.ox + x;
        e->scroll.y_root = aim.oy + y;
        e->scroll.state = state;
        e->scroll.direction = req.value("up", true) ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        gdk_event_set_device(e, aim.pointer);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    return done();
}

// A press at (x, y), the pointer moved with the button held in `steps` even steps to (x2, y2), and a release
// there: a drag as a hand makes it, with the motion the page's drag threshold needs.
Json do_drag(GtkWindow* win, const Json& req) {
    Aim aim(win);
    if (!aim.target) return fail("the window is not shown");
    double x = req.value("x", 0.0) + aim.dx, y = req.value("y", 0.0) + aim.dy;
    double x2 = req.value("x2", 0.0) + aim.dx, y2 = req.value("y2", 0.0) + aim.dy;
    int steps = std::max(1, req.value("steps", 8));
    aim.motion(x, y, 0);
    aim.button(GDK_BUTTON_PRESS, x, y);
    for (int i = 1; i <= steps; ++i) aim.motion(x + (x2 - x) * i / steps, y + (y2 - y) * i / steps, GDK_BUTTON1_MASK);
    aim.button(GDK_BUTTON_RELEASE, x2, y2);
    return done();
}

// The touch screen the touch op's events come from. The test display has none, so a device of the
// display's own kind is made with a touch screen as its source, once.
GdkDevice* touch_screen(GdkDisplay* display) {
    static GdkDevice* device = nullptr;
    if (!device) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        // GTK 3's device constructor still wants the device manager its devices belong to.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        device = GDK_DEVICE(g_object_new(G_OBJECT_TYPE(pointer), "name", "kova-e2e touch screen", "type", GDK_DEVICE_TYPE_SLAVE,
                                         "input-source", GDK_SOURCE_TOUCHSCREEN, "input-mode", GDK_MODE_SCREEN, "has-cursor", FALSE,
                                         "display", display, "device-manager", gdk_display_get_device_manager(display), "device-id", 9999,
                                         nullptr));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return device;
}

// Fingers on the web view as a touch screen delivers them, at a hand's pace with the main loop running
// in between (WebKit hands a touch to its own gestures unless the page took it, and it only knows that
// once the page has answered): every finger begins and rests `hold` ms, the fingers move together in
// `steps` steps `step` ms apart to their end points, then each ends; repeated `count` times `gap` ms
// apart (taps). The reply comes once the last finger is lifted.
struct TouchJob {
    struct Finger { double x, y, x2, y2; };
    GtkWidget* view = nullptr;
    GdkWindow* target = nullptr;
    GdkDevice* device = nullptr;
    std::vector<Finger> fingers;
    std::vector<guint> ids;
    double ox = 0, oy = 0;
    int steps = 0, count = 1, round = 0, step = 0;
    guint hold = 0, pace = 16, gap = 60;
    // Events carry the times a hand would make them at, as a touch screen stamps them: a busy test
    // machine delays the driver's timers, not the finger.
    guint32 start = 0, at = 0;
    Reply* reply = nullptr;

    void send(GdkEventType type, size_t i, double x, double y) {
        GdkEvent* e = gdk_event_new(type);
        e->touch.window = GDK_WINDOW(g_object_ref(target));
        e->touch.time = start + at;
        e->touch.x = x;
        e->touch.y = y;
        e->touch.x_root = ox + x;
        e->touch.y_root = oy + y;
        e->touch.sequence = reinterpret_cast<GdkEventSequence*>(GUINT_TO_POINTER(ids[i]));
        e->touch.emulating_pointer = i == 0;
        e->touch.state = type == GDK_TOUCH_BEGIN ? 0 : GDK_BUTTON1_MASK;
        gdk_event_set_device(e, device);
        gdk_event_set_source_device(e, device);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    void begin() {
        static guint next_sequence = 1;
        if (!start) start = static_cast<guint32>(g_get_monotonic_time() / 1000);
        ids.clear();
        for (size_t i = 0; i < fingers.size(); ++i) {
            ids.push_back(next_sequence++);
            send(GDK_TOUCH_BEGIN, i, fingers[i].x, fingers[i].y);
        }
        step = 0;
        at += hold;
        later(hold);
    }
    // One step of the fingers, or their end; answers whether the job goes on.
    bool next() {
        if (step < steps) {
            ++step;
            for (size_t i = 0; i < fingers.size(); ++i) {
                const Finger& f = fingers[i];
                send(GDK_TOUCH_UPDATE, i, f.x + (f.x2 - f.x) * step / steps, f.y + (f.y2 - f.y) * step / steps);
            }
            at += pace;
            later(pace);
            return true;
        }
        for (size_t i = 0; i < fingers.size(); ++i) send(GDK_TOUCH_END, i, steps ? fingers[i].x2 : fingers[i].x, steps ? fingers[i].y2 : fingers[i].y);
        if (++round < count) {
            at += gap;
            g_timeout_add(gap, [](gpointer data) -> gboolean {
                static_cast<TouchJob*>(data)->begin();
                return G_SOURCE_REMOVE;
            }, this);
            return true;
        }
        return false;
    }
    void later(guint ms) {
        g_timeout_add(ms, [](gpointer data) -> gboolean {
            auto* job = static_cast<TouchJob*>(data);
            if (!job->next()) {
                job->reply->set_value(done());
                g_object_unref(job->target);
                delete job;
            }
            return G_SOURCE_REMOVE;
        }, this);
    }
};

void do_touch(GtkWindow* win, const Json& req, Reply* reply) {
    Aim aim(win);
    if (!aim.target) {
        reply->set_value(fail("the window is not shown"));
        return;
    }
    auto* job = new TouchJob;
    job->view = aim.view;
    job->target = GDK_WINDOW(g_object_ref(aim.target));
    job->device = touch_screen(gtk_widget_get_display(aim.view));
    job->reply = reply;
    double dx = aim.dx, dy = aim.dy;
    job->ox = aim.ox;
    job->oy = aim.oy;
    for (const auto& f : req.value("fingers", Json::array())) {
        double x = f.value("x", 0.0), y = f.value("y", 0.0);
        job->fingers.push_back({x + dx, y + dy, f.value("x2", x) + dx, f.value("y2", y) + dy});
    }
    job->steps = std::max(0, req.value("steps", 0));
    job->count = std::max(1, req.value("count", 1));
    job->hold = req.value("hold", job->steps ? 250 : 40);
    if (job->fingers.empty()) {
        reply->set_value(fail("no fingers"));
        g_object_unref(job->target);
        delete job;
        return;
    }
    job->begin();
}

// A drop as the window system delivers it: the view's drag-data-received with a uri-list, then drag-drop.
// The context is a real source-side context of this display, so the handlers see what a drop from a file
// manager gives them.
Json do_drop(GtkWindow* win, const Json& req) {
    GtkWidget* view = GTK_WIDGET(view_of(win));
    GdkWindow* gdk = gtk_widget_get_window(view);
    if (!gdk) return fail("the window is not shown");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    GList* targets = g_list_append(nullptr, GDK_ATOM_TO_POINTER(gdk_atom_intern_static_string("text/uri-list")));
    GdkDragContext* context = gdk_drag_begin_for_device(gdk, pointer, targets);
    g_list_free(targets);
    if (!context) return fail("no drag context");
    std::vector<gchar*> uris;
    for (const auto& p : req.value("paths", Json::array())) uris.push_back(g_filename_to_uri(p.get<std::string>().c_str(), nullptr, nullptr));
    uris.push_back(nullptr);
    // GtkSelectionData has no public constructor: a zeroed block with GTK 3's field order stands in for
    // the one the toolkit fills from the drag source; gtk_selection_data_set_uris fills the rest.
    auto* data = static_cast<GtkSelectionData*>(g_malloc0(256));
    struct Layout { GdkAtom selection, target, type; gint format; guchar* data; gint length; GdkDisplay* display; };
    reinterpret_cast<Layout*>(data)->target = gdk_atom_intern_static_string("text/uri-list");
    reinterpret_cast<Layout*>(data)->display = gtk_widget_get_display(view);
    gtk_selection_data_set_uris(data, uris.data());
    for (gchar* u : uris) g_free(u);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "drag-data-received", context, 10, 10, data, 0u, static_cast<guint>(GDK_CURRENT_TIME));
    g_signal_emit_by_name(view, "drag-drop", context, 10, 10, static_cast<guint>(GDK_CURRENT_TIME), &handled);
    g_free(reinterpret_cast<Layout*>(data)->data);
    g_free(data);
    gdk_drag_abort(context, GDK_CURRENT_TIME);
    g_object_unref(context);
    return done(static_cast<bool>(handled));
}

void do_eval(GtkWindow* win, const Json& req, Reply* reply) {
    std::string body = req.value("body", "return null");
    webkit_web_view_call_async_javascript_function(
        view_of(win), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* reply = static_cast<Reply*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                reply->set_value(fail(error ? error->message : "evaluation failed"));
                if (error) g_error_free(error);
                return;
            }
            Json out = nullptr;
            if (!jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_json(value, 0);
                if (text) out = Json::parse(text, nullptr, false);
                g_free(text);
            }
            g_object_unref(value);
            reply->set_value(done(out.is_discarded() ? Json(nullptr) : out));
        },
        reply);
}

void do_shot(GtkWindow* win, const Json& req, Reply* reply) {
    struct Job {
        std::string path;
        Reply* reply;
    };
    webkit_web_view_get_snapshot(
        view_of(win), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Job> job(static_cast<Job*>(data));
            cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            bool ok = s && cairo_surface_write_to_png(s, job->path.c_str()) == CAIRO_STATUS_SUCCESS;
            if (s) cairo_surface_destroy(s);
            job->reply->set_value(ok ? done(job->path) : fail("no snapshot"));
        },
        new Job{req.value("path", ""), reply});
}

// Runs on the main thread; answers `reply` now or from a callback.
void handle(const Json& req, Reply* reply) {
    std::string op = req.value("op", "");
    if (op == "windows") {
        Json list = Json::array();
        for (auto& [id, w] : windows()) {
            WebKitWebView* v = view_of(w);
            const char* title = gtk_window_get_title(w);
            const char* uri = webkit_web_view_get_uri(v);
            list.push_back({{"id", id}, {"title", title ? title : ""}, {"uri", uri ? uri : ""},
                            {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))},
                            {"active", static_cast<bool>(gtk_window_is_active(w))}});
        }
        reply->set_value(done(list));
        return;
    }
    GtkWindow* win = window_by_id(req.value("id", 0));
    if (!win) {
        reply->set_value(fail("no window " + std::to_string(req.value("id", 0))));
        return;
    }
    if (op == "eval") do_eval(win, req, reply);
    else if (op == "shot") do_shot(win, req, reply);
    else if (op == "keys") reply->set_value(do_keys(win, req));
    else if (op == "drop") reply->set_value(do_drop(win, req));
    else if (op == "click") reply->set_value(do_click(win, req));
    else if (op == "drag") reply->set_value(do_drag(win, req));
    else if (op == "touch") do_touch(win, req, reply);
    else if (op == "wheel") reply->set_value(do_wheel(win, req));
    else if (op == "size") {
        GdkGeometry hints{};
        hints.min_width = 1;
        hints.min_height = 1;
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_resize(win, req.value("width", 800), req.value("height", 600));
        reply->set_value(done());
    } else if (op == "close") {
        gtk_window_close(win);
        reply->set_value(done());
    } else reply->set_value(fail("unknown op " + op));
}

void serve_client(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        size_t nl;
        while ((nl = buffer.find('\n')) == std::string::npos) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        Json req = Json::parse(buffer.substr(0, nl), nullptr, false);
        buffer.erase(0, nl + 1);
        Json answer;
        if (req.is_discarded() || !req.is_object()) answer = fail("bad request");
        else {
            Reply reply;
            auto future = reply.get_future();
            struct Call {
                Json req;
                Reply* reply;
            };
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    auto* c = static_cast<Call*>(data);
                    handle(c->req, c->reply);
                    return G_SOURCE_REMOVE;
                },
                new Call{req, &reply}, [](gpointer data) { delete static_cast<Call*>(data); });
            answer = future.get();
        }
        if (req.is_object() && req.contains("seq")) answer["seq"] = req["seq"];
        std::string line = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        for (size_t off = 0; off < line.size();) {
            ssize_t n = ::write(fd, line.data() + off, line.size() - off);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }
}

void listen_on(std::string path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    mode_t old = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        std::perror("[e2e-driver] listen");
        return;
    }
    for (;;) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::thread([client] {
            serve_client(client);
            ::close(client);
        }).detach();
    }
}

// Started before main: the listener only waits for the test, so it may exist before GTK does; requests
// are carried out once the program's main loop runs.
struct Start {
    Start() {
        const char* path = std::getenv("KOVA_E2E_DRIVER");
        if (path && *path) std::thread(listen_on, std::string(path)).detach();
    }
} start;

}  // namespace
