#pragma once
// Every window of the program is made here: label, page, fixed settings, the start-up record the page
// reads as window.__KOVA_WIN__, identity, registry entry and focus.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"

namespace kova::docwin {

constexpr int kInnerWidth = 1280, kInnerHeight = 820;
constexpr int kMinWidth = 800, kMinHeight = 560;

// "window.__KOVA_WIN__ = { solo: <solo> };", with ", newDoc: '<engine>'" only for an engine of 1 to 16
// characters a-z and 0-9 (anything else could break out of the quoted text).
std::string startup_record(bool solo, const std::optional<std::string>& new_doc);
bool is_engine_name(std::string_view text);
// The product's own page for a product, the Suite page "index.html" for anything else.
std::string window_page(const std::optional<std::string>& product);

struct NewWindow {
    std::string label;                 // also when the creation failed: the label it used up
    Status created;                    // the framework's error when the window could not be made
};

// Makes a window; callable from any thread holding no lock of the registry. The label is chosen and the
// window built on the main thread in one step, so two creations can never both take "main". The paths
// are queued for the window before it exists and stay queued when the creation fails.
NewWindow create_doc_window(fw::App& app, std::optional<std::string> product, std::vector<std::string> paths, bool solo,
                            std::optional<std::string> new_doc);

// Un-minimises, shows and focuses the window; failures are ignored.
void bring_to_front(fw::App& app, const std::string& label);
// Tells the window's page that documents wait for it ("kova://opened").
void emit_opened(fw::App& app, const std::string& label);

// The body of the command new_window (rail: text, engine: optional text); runs as a task, answers null.
void new_window_task(fw::App& app, fw::Invoke inv);

}  // namespace kova::docwin
