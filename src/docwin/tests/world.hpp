#pragma once
// A set of windows with chosen labels and registry entries, and files to open in them, for the tests of
// the open routine, dropped files and open_paths.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "doc_window.hpp"
#include "host.hpp"
#include "open_documents.hpp"

namespace kova::docwin::test {

struct Win {
    Win(std::string l, bool s = true, bool r = true, bool b = false, std::vector<std::string> h = {}, bool q = false, bool v = true)
        : label(std::move(l)), solo(s), registered(r), busy(b), holds(std::move(h)), queued(q), live(v) {}
    std::string label;
    bool solo;
    bool registered;
    bool busy;
    std::vector<std::string> holds;  // file names of Files, stored as their keys
    bool queued;                     // "/queued" waits for it
    bool live;                       // false: a registry entry whose window is gone
};

// Files in a folder of their own.
struct Files {
    std::filesystem::path dir;
    Files() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kova-docwin-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        for (const char* name : {"a.docx", "b.xlsx", "c.pdf", "notes.xyz"}) std::ofstream(dir / name) << name;
        std::filesystem::create_directories(dir / "folder.docx");
        std::filesystem::create_symlink(dir / "a.docx", dir / "link.docx");
    }
    ~Files() { std::filesystem::remove_all(dir); }
    // A name of the folder as a path; any other text (an absolute path, "/queued") as it is.
    std::string operator()(const std::string& name) const { return name.front() == '/' ? name : (dir / name).string(); }
};

// Windows are made in the fake layer with exactly these labels, then their entries are set as given. New
// windows made afterwards are doc-21, doc-22, ...
inline void build(Host& h, const Files& files, const std::vector<Win>& world) {
    fw::App& app = *h.f.app;
    auto live = [&](const std::string& label) {
        for (const auto& w : world)
            if (w.label == label && w.live) return true;
        return false;
    };
    create_doc_window(app, std::nullopt, {}, false, std::nullopt);  // "main": the only label of a first window
    for (const auto& w : world) {
        if (!w.live || w.label == "main") continue;
        uint32_t n = static_cast<uint32_t>(std::stoul(w.label.substr(4)));
        h.w().next.with([&](uint32_t& next) { next = n - 1; });
        create_doc_window(app, std::nullopt, {}, w.solo, std::nullopt);
    }
    if (!live("main")) {
        app.destroy("main");
        h.settle();
    }
    h.w().windows.with([&](WindowTable& windows) {
        for (const auto& w : world) {
            WinState& s = windows[w.label];
            s.solo = w.solo;
            s.registered = w.registered;
            s.busy = w.busy;
            s.paths.clear();
            for (const auto& name : w.holds) s.paths.push_back(normalize_path(files(name)));
        }
    });
    h.w().opened.with([&](OpenedTable& opened) {
        for (const auto& w : world)
            if (w.queued) opened[w.label] = {"/queued"};
    });
    h.w().next.with([](uint32_t& next) { next = 20; });
}

// What the routine left: the queues, who was told, who is busy, which window has the focus, which exist.
struct Outcome {
    std::map<std::string, std::vector<std::string>> queued;
    std::set<std::string> told;
    std::set<std::string> busy;
    std::string focused;
    std::vector<std::string> labels;
};

inline Outcome outcome(Host& h) {
    h.settle();
    Outcome o;
    h.w().opened.with([&](OpenedTable& opened) { o.queued.insert(opened.begin(), opened.end()); });
    h.w().windows.with([&](WindowTable& windows) {
        for (const auto& [label, s] : windows)
            if (s.busy) o.busy.insert(label);
    });
    o.labels = h.labels();
    for (const auto& label : o.labels) {
        if (h.events(label, "kova://opened")) o.told.insert(label);
        if (h.f.fake->window(label)->focused) o.focused = label;
    }
    return o;
}

}  // namespace kova::docwin::test
