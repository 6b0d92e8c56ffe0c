#pragma once
// What every real-window test program shares: a test page reports each check over the command channel as
// `report {name, ok, detail}`; once every expected name has reported, the program prints its verdict and
// exits with it. The test's CTest entry matches "<tag> all passed".
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app.hpp"
#include "gtk/gtk_backend.hpp"

namespace kova::e2e {

class Checklist {
public:
    // Runs on completion before the verdict is printed; it may take more time (a screenshot) and must
    // call finish() itself when given.
    using OnComplete = std::function<void(fw::App&, bool all_passed)>;

    Checklist(std::string tag, std::set<std::string> expected) : tag_(std::move(tag)), expected_(std::move(expected)) {}

    // Answers a "report" command; false for any other command.
    bool take(fw::App& app, fw::Invoke& inv);
    void on_complete(OnComplete f) { on_complete_ = std::move(f); }
    // Prints "<tag> PASS|FAIL <what>" for a check the program makes itself.
    void line(bool ok, const std::string& what) const;
    // Prints the verdict (all reported checks and `extra_ok`) and ends the program with it.
    void finish(fw::App& app, bool extra_ok = true);

private:
    std::string tag_;
    std::set<std::string> expected_;
    std::mutex mu_;
    std::map<std::string, bool> got_;
    bool finished_ = false;
    OnComplete on_complete_;
};

// The GTK backend, or nullptr with the reason printed.
std::unique_ptr<fw::Backend> gtk_backend(fw::GtkBackendOptions options);

struct MainWindow {
    int width = 640;
    int height = 480;
    std::vector<std::string> init_scripts;
    std::chrono::seconds time_limit{90};
};
// Opens the "main" window and ends the program with a failure once the time limit passes.
void open_main_window(fw::App& app, const std::string& tag, const MainWindow& window);

// True when the PNG is larger than 100×100 and shows at least three colours: the page really painted.
bool painted(const std::string& png_path);

// Builds and runs the app; 2 when it cannot be built.
int run(fw::AppBuilder& builder);

}  // namespace kova::e2e
