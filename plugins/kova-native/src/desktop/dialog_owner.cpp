/*
 * Picks the window that owns a file dialog, reading focus and the "main" fallback within one task
 * on the main thread.
 */
#include "dialog_owner.hpp"

namespace kova::native {

std::optional<std::string> dialog_owner(fw::App& app) {
    return app.on_main([&app]() -> std::optional<std::string> {
        auto& backend = app.backend();
        for (const auto& label : backend.labels())
            if (backend.is_focused(label)) return label;
        if (backend.has_window("main")) return std::string("main");
        return std::nullopt;
    });
}

}  // namespace kova::native
