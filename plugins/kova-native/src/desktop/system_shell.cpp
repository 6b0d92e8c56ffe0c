/*
 * Implements the desktop calls: showing an item is a blocking D-Bus request to the file manager,
 * and starting a program is passed on to the shell helper. Each GLib failure is turned into a
 * Status carrying its text, so callers can fall back to another way of opening the folder.
 */
#include "system_shell.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include "shell.hpp"

namespace kova::native {

namespace {

// Without an address GLib would start a bus of its own (dbus-launch) just to ask; no bus means no file
// manager to ask.
bool session_bus_known() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    // Without an address variable, a socket named "bus" in the runtime folder is what GLib would
    // connect to.
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Takes ownership: the message is copied before the error holding it is freed.
std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

class DesktopShell final : public SystemShell {
public:
    Status show_item(const std::string& path) override {
        if (!session_bus_known()) return fail("no session bus");
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
        if (!uri) return fail(take_error(error));
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            g_free(uri);
            return fail(take_error(error));
        }
        // The "^as" format copies this null-terminated array into the message, so uri can be freed
        // after the call. The call consumes the floating variant and waits at most 15000 ms for
        // the reply.
        const gchar* uris[] = {uri, nullptr};
        // The file manager may have to be started first.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 15000, nullptr, &error);
        g_free(uri);
        g_object_unref(bus);
        if (!reply) return fail(take_error(error));
        g_variant_unref(reply);
        return {};
    }

    Status launch(const std::vector<std::string>& argv) override { return shell::launch_program(argv); }
};

}  // namespace

std::shared_ptr<SystemShell> make_system_shell() { return std::make_shared<DesktopShell>(); }

}  // namespace kova::native
