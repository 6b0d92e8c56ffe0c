#pragma once
// The window registry: what each window's page reported, the documents queued for each window until its
// page takes them, and the counter of "doc-<n>" labels. Each of the three parts has its own lock; where
// two are held, `windows` is taken before `opened`. No lock is held while a window is created, raised or
// closed, or while an event is sent.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app.hpp"
#include "guarded.hpp"

namespace kova::docwin {

struct WinState {
    std::vector<std::string> paths;  // the documents the page last reported, as path keys
    std::string product;
    bool registered = false;  // the page has reported at least once; only such windows are guarded
    bool busy = false;        // must not be given another document
    bool solo = false;        // a document window rather than the Suite window
    bool dirty = false;
    bool closable = false;    // the page settled its unsaved work; the close may pass
    std::deque<std::chrono::steady_clock::time_point> page_ends;  // when its page process last ended
};

// What a page brought back after its process ended finds in its start-up record.
inline constexpr const char* kPageEndedScript = "if (window.__KOVA_WIN__) window.__KOVA_WIN__.crashed = true;";
// A page that ends this often within a minute is left ended rather than loaded for ever.
inline constexpr size_t kMaxPageEndsPerMinute = 3;

template <class T>
using Guarded = fw::Guarded<T>;

using WindowTable = std::unordered_map<std::string, WinState>;
using OpenedTable = std::unordered_map<std::string, std::vector<std::string>>;  // label -> paths not yet taken

struct Wins {
    Guarded<uint32_t> next;  // the number of the last "doc-<n>" label handed out; only grows
    Guarded<OpenedTable> opened;
    Guarded<WindowTable> windows;
};

// Registers the empty registry on the builder (start-up does this once, before anything else can look).
void manage_wins(fw::AppBuilder& builder);
// The registry; a programming error that stops the program when it was never registered.
Wins& wins(fw::App& app);

// The close guard and clean-up, installed for every window: a registered window that is not yet closable
// keeps its close and its page gets "kova://close-request"; a destroyed window leaves the registry. A
// window whose page process ended gets its page again, with the documents it showed queued for it and
// `crashed: true` in its start-up record.
void on_window_event(fw::App& app, fw::WindowEvent& event);

}  // namespace kova::docwin
