#pragma once
// The host's pieces over the fake window layer: the registry and close guard, the drop hand-over, the
// dispatcher with the given bodies and the native plugin; kept running when its last window closes.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dispatcher.hpp"
#include "drop.hpp"
#include "fake_app.hpp"
#include "lib/kova_native.hpp"
#include "wins.hpp"

namespace kova::host::test {

struct HostApp {
    explicit HostApp(AppBodies bodies = {}, std::function<void(fw::AppBuilder&)> more = {})
        : f([&](fw::AppBuilder& b) {
                docwin::manage_wins(b);
                b.on_window_event(docwin::on_window_event);
                b.on_drop(docwin::take_dropped_files);
                b.invoke_handler(make_app_invoke_handler(std::move(bodies)));
                b.plugin(native::make_kova_native_plugin());
                if (more) more(b);
            },
            [](fw::App&, fw::RunEvent& e) {
                if (e.kind == fw::RunEventKind::ExitRequested) e.prevent_exit = true;
            }) {}

    fw::App& app() { return *f.app; }
    docwin::Wins& w() { return docwin::wins(*f.app); }
    std::vector<std::string> labels() {
        auto l = f.app->window_labels();
        std::sort(l.begin(), l.end());
        return l;
    }
    std::map<std::string, std::vector<std::string>> queued() {
        return w().opened.with([](auto& m) { return std::map<std::string, std::vector<std::string>>(m.begin(), m.end()); });
    }
    // Work started in a task shows after a while: waits for it, a few seconds at most.
    bool eventually(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            f.fake->sync([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    fw::test::FakeApp f;
};

// A folder of files for one test.
struct Folder {
    std::filesystem::path dir;
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kova-host-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string file(const std::string& rel) const {
        auto p = dir / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << rel;
        return p.string();
    }
    std::string folder(const std::string& rel) const {
        std::filesystem::create_directories(dir / rel);
        return (dir / rel).string();
    }
};

// Runs the body with the process's working folder set to `dir`.
template <class F>
auto in_folder(const std::filesystem::path& dir, F body) {
    struct Back {
        std::filesystem::path was = std::filesystem::current_path();
        ~Back() { std::filesystem::current_path(was); }
    } back;
    std::filesystem::current_path(dir);
    return body();
}

}  // namespace kova::host::test
