#pragma once
// Windows as GTK 3 top-levels, each holding one WebKitWebView. The application origin is the custom scheme
// kova://localhost/, commands arrive as POST ipc://localhost/<command>.
#include <memory>
#include <string>

#include "../backend.hpp"

namespace kova::fw {

struct GtkBackendOptions {
    std::string data_dir;   // web storage of the pages (local storage, IndexedDB)
    std::string cache_dir;
    bool console_to_stdout = false;  // page console messages on standard output (tests, diagnostics)
};

// Nothing when no display can be opened; the reason goes to `error`.
Result<std::unique_ptr<Backend>> make_gtk_backend(const GtkBackendOptions& options);

}  // namespace kova::fw
