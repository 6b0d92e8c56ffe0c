/*
 * Joins the store functions to the application in three steps: the app's own folder calls become a
 * `StorePaths`, a start uses it to clear old temporary copies and hand the stored uris to the
 * native plugin, and the dispatcher's bodies are filled with calls that pass it on. No folder is
 * looked up while the bodies are being filled; that happens when a command runs.
 */
#include "stores.hpp"

#include <filesystem>

#include "lib/kova_native.hpp"
#include "notes.hpp"
#include "recent.hpp"
#include "temp_files.hpp"

namespace kova::stores {

StorePaths app_store_paths() {
    // The path service on Linux always has an answer (it falls back on HOME, then /tmp).
    return {
        [](fw::App& app) -> Result<std::string> { return app.app_data_dir(); },
        [](fw::App& app) -> Result<std::string> { return app.app_cache_dir(); },
    };
}

void start_stores(fw::App& app, const StorePaths& p) {
    clear_temp_copies(app, p);
    if (!app.has_state<native::Native>()) return;
    for (const auto& entry : load_recent(app, p)) {
        // The list can hold elements edited by hand, such as `7` or `{"uri":5}`, so each one is
        // checked here and skipped instead of stopping the start.
        auto uri = entry.is_object() ? entry.find("uri") : entry.end();
        if (entry.is_object() && uri != entry.end() && uri->is_string()) native::remember_recent_path(app, uri->get<std::string>());
    }
}

void add_store_bodies(host::AppBodies& b, const StorePaths& p) {
    using Req = const fw::InvokeRequest&;
    using Text = std::string;
    // Each body captures `p` by copy, because the bodies run after this call returns and `p` may
    // be bound to the temporary made by the default argument.
    b.write_temp = [p](fw::App& app, Req r) { return write_temp(app, p, r); };
    b.write_temp_b64 = [p](fw::App& app, Text name, Text data) { return write_temp_b64(app, p, name, data); };
    b.read_temp = [p](fw::App& app, Text path) { return read_temp(app, p, path); };
    b.recent_list = [p](fw::App& app) { return recent_list(app, p); };
    b.recent_put = [p](fw::App& app, fw::Json entry) { return recent_put(app, p, std::move(entry)); };
    b.recent_remove = [p](fw::App& app, Text uri) { return recent_remove(app, p, uri); };
    b.note_list = [p](fw::App& app, Text path) { return note_list(app, p, path); };
    b.note_read = [p](fw::App& app, Text path) { return note_read(app, p, path); };
    b.note_read_text = [p](fw::App& app, Text path) { return note_read_text(app, p, path); };
    b.note_write = [p](fw::App& app, Req r) { return note_write(app, p, r); };
    b.note_write_text = [p](fw::App& app, Text path, Text text) { return note_write_text(app, p, path, text); };
    b.note_write_b64 = [p](fw::App& app, Text path, Text data) { return note_write_b64(app, p, path, data); };
    b.note_remove = [p](fw::App& app, Text path) { return note_remove(app, p, path); };
}

}  // namespace kova::stores
