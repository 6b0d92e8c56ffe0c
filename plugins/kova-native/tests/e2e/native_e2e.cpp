// The plugin's commands through the real command channel: a page in a WebKitGTK window invokes
// plugin:kova-native|<command> with its payload, checks the answers and reports each result back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app.hpp"
#include "lib/kova_native.hpp"
#include "page_checks.hpp"

using namespace kova::fw;

namespace {

const std::set<std::string> kExpected = {"names", "binding", "import", "answers", "in-flight", "write-back"};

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

    GtkBackendOptions options;
    options.data_dir = (home / "web-data").string();
    options.cache_dir = (home / "web-cache").string();
    auto backend = kova::e2e::gtk_backend(options);
    if (!backend) return 2;
    auto checks = std::make_shared<kova::e2e::Checklist>("[e2e]", kExpected);
    AppBuilder builder(std::move(backend));
    AppConfig config;
    config.version = "0.2.4";
    config.policy.csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost";
    builder.config(config).assets(std::make_unique<FolderAssets>(argv[1]));
    builder.plugin(kova::native::make_kova_native_plugin());
    builder.invoke_handler([checks, fixture](App& app, Invoke& inv) {
        const auto& req = inv.request;
        if (req.cmd == "fixture") {
            inv.responder.resolve(fixture);
            return true;
        }
        return checks->take(app, inv);
    });
    // The documents the page opens are handed over as the command line hands them to the program.
    builder.setup([fixture](App& app) {
        kova::native::remember_picked_path(app, fixture["docx"].get<std::string>());
        kova::native::remember_picked_path(app, fixture["folder"].get<std::string>());
        kova::e2e::open_main_window(app, "[e2e]", {});
    });
    return kova::e2e::run(builder);
}
