// The plugin's commands through the real command channel: a page in a WebKitGTK window invokes
// plugin:kova-native|<command> with its payload, checks the answers and reports each result back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "app.hpp"
#include "gtk/gtk_backend.hpp"
#include "lib/kova_native.hpp"

using namespace kova::fw;

namespace {

const std::set<std::string> kExpected = {"names", "binding", "import", "answers", "in-flight", "write-back"};

struct Results {
    std::mutex mu;
    std::map<std::string, bool> got;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pages folder> <home folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path home = fs::absolute(argv[2]);
    fs::remove_all(home);
    fs::create_directories(home / "data" / "com.veltrima.suite");
    fs::create_directories(home / "docs" / "folder.docx");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    fs::path docx = home / "docs" / "보고서 1.docx";
    std::ofstream(docx, std::ios::binary) << "hello";
    // A saved document as the host's write_temp leaves it in the app temp folder.
    fs::path saved = home / "data" / "com.veltrima.suite" / "saved.bin";
    std::ofstream(saved, std::ios::binary) << "written back";
    Json fixture = {{"docx", fs::canonical(docx).string()}, {"folder", (home / "docs" / "folder.docx").string()},
                    {"saved", saved.string()}};

    std::string error;
    GtkBackendOptions options;
    options.console_to_stdout = true;
    options.data_dir = (home / "web-data").string();
    options.cache_dir = (home / "web-cache").string();
    auto backend = make_gtk_backend(options, error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto results = std::make_shared<Results>();
    AppBuilder builder(std::move(backend));
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost";
    builder.config(config).assets(std::make_unique<FolderAssets>(argv[1]));
    builder.plugin(kova::native::make_kova_native_plugin());
    builder.invoke_handler([results, fixture](App& app, Invoke& inv) {
        const auto& req = inv.request;
        if (req.cmd == "fixture") {
            inv.responder.resolve(fixture);
            return true;
        }
        if (req.cmd != "report") return false;
        std::string name = req.body.json.value("name", "");
        bool ok = req.body.json.value("ok", false);
        std::printf("[e2e] %s %s %s\n", ok ? "PASS" : "FAIL", name.c_str(), req.body.json.value("detail", "").c_str());
        std::fflush(stdout);
        bool complete = true, all = true;
        {
            std::lock_guard lock(results->mu);
            results->got[name] = ok;
            for (const auto& n : kExpected) complete &= results->got.count(n) != 0;
            for (const auto& [n, r] : results->got) all &= r;
        }
        inv.responder.resolve(nullptr);
        if (complete) {
            std::printf("[e2e] %s\n", all ? "all passed" : "failed");
            std::fflush(stdout);
            app.exit(all ? 0 : 1);
        }
        return true;
    });
    builder.setup([](App& app) {
        WindowOptions o;
        o.label = "main";
        o.width = 640;
        o.height = 480;
        if (auto failed = app.create_window(o)) {
            std::fprintf(stderr, "%s\n", failed->c_str());
            app.exit(1);
        }
        app.runtime().after(std::chrono::seconds(90), [&app] {
            std::printf("[e2e] FAIL timed out\n");
            app.exit(1);
        });
    });
    auto app = builder.build(&error);
    if (!app) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return app->run({});
}
