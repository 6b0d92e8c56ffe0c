// Drags file URIs from a small window of its own onto a point of the screen with the real pointer (XTEST),
// as a user would, so that the drop travels the whole way through the X drag-and-drop protocol.
// usage: kova_drop_source <x> <y> <uri>...   prints "[drop] ended" or "[drop] failed <n>"
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// State shared by the step timer and the GTK signal handlers. It lives on main's stack, which is
// enough because callbacks run only inside gtk_main. result becomes the exit code: 0 when the drag
// ended, 1 when GTK reported a failure.
struct Drag {
    int x = 0, y = 0;
    std::vector<std::string> uris;
    Display* display = nullptr;
    int step = 0;
    int result = 2;  // 2: the drag never ended
};

// The start point must lie inside the source window, which is asked for at 0,0 with a size of 120
// by 120.
constexpr int kFromX = 60, kFromY = 60, kMoves = 25, kHover = 25;

// Performs one pointer action per timer tick. Step 0 goes to the start, step 1 presses the button,
// steps 2 to 26 move, steps 27 to 51 hover and step 52 releases and stops the timer.
gboolean next_step(gpointer data) {
    auto* d = static_cast<Drag*>(data);
    int s = d->step++;
    if (s == 0) {
        XTestFakeMotionEvent(d->display, -1, kFromX, kFromY, 0);
    } else if (s == 1) {
        XTestFakeButtonEvent(d->display, 1, True, 0);
    } else if (s < 2 + kMoves) {
        int i = s - 1;
        // Multiplying before dividing keeps the integer steps even: for a target x of 560, i = 5
        // gives 60 + 500 * 5 / 25 = 160, and i = 25 lands exactly on the target.
        XTestFakeMotionEvent(d->display, -1, kFromX + (d->x - kFromX) * i / kMoves, kFromY + (d->y - kFromY) * i / kMoves, 0);
    } else if (s < 2 + kMoves + kHover) {
        // Stay over the target a while, moving a little, so that it asks for the data.
        XTestFakeMotionEvent(d->display, -1, d->x + (s % 2), d->y, 0);
    } else {
        XTestFakeButtonEvent(d->display, 1, False, 0);
        XFlush(d->display);
        return G_SOURCE_REMOVE;
    }
    // Xlib buffers requests, so without the flush the event might not leave at this tick.
    XFlush(d->display);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the arguments are counted because GTK removes the options it recognises from
    // argc and argv.
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s x y uri...\n", argv[0]);
        return 64;
    }
    Drag d;
    d.x = std::atoi(argv[1]);
    d.y = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i) d.uris.emplace_back(argv[i]);
    d.display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(d.display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "no XTEST extension\n");
        return 65;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer p) {
                         auto* d = static_cast<Drag*>(p);
                         std::vector<gchar*> list;
                         for (auto& u : d->uris) list.push_back(u.data());
                         // GTK expects a null-terminated array. The entries point into d->uris, so
                         // no text is copied for the list.
                         list.push_back(nullptr);
                         gtk_selection_data_set_uris(data, list.data());
                     }), &d);
    g_signal_connect(box, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer p) -> gboolean {
                         std::printf("[drop] failed %d\n", int(result));
                         static_cast<Drag*>(p)->result = 1;
                         // TRUE tells GTK that the failure has been handled, which skips its
                         // default failure animation.
                         return TRUE;
                     }), &d);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                         auto* d = static_cast<Drag*>(p);
                         // drag-end also follows a failed drag; the check keeps the failure's
                         // result of 1 from being overwritten.
                         if (d->result == 2) {
                             std::printf("[drop] ended\n");
                             d->result = 0;
                         }
                         g_timeout_add(200, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
                     }), &d);
    gtk_widget_show_all(window);
    // Leaves half a second for the window to appear, then starts the 20 ms step timer and removes
    // itself.
    g_timeout_add(500, [](gpointer p) -> gboolean {
        g_timeout_add(20, next_step, p);
        return G_SOURCE_REMOVE;
    }, &d);
    // Upper limit for the whole run: if no drag-end arrives within 20 seconds, the loop quits and
    // result keeps its last value, 2 if nothing was reported.
    g_timeout_add_seconds(20, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    gtk_main();
    std::fflush(stdout);
    return d.result;
}
