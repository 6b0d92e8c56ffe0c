/* The floor: a bare WebKitGTK window that loads one static page and exits at its DOMContentLoaded. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_ready(WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer data) { gtk_main_quit(); }

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    /* The part after "::" must match the handler name registered on the next line. Connecting
       first means that no message can arrive while nobody listens. */
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "ready");
    /* The listener has to exist before the event it waits for, so the script runs at document
       start. Added later it could miss DOMContentLoaded, and gtk_main would go on waiting. It is
       handed to the content manager before the view is created and the load begins. */
    WebKitUserScript* script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.ready.postMessage(1));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(content, script);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    gchar* uri = g_filename_to_uri(argv[1], NULL, NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
