/*
 * Couples an in-memory asset set with a complete App, so a test can send commands to it as a page
 * would. The constructor builds the App, starts its loop on a second thread and returns only once
 * the backend has started and run a sync job. From then on the test thread goes through the
 * backend, and the destructor stops the loop and joins the thread.
 */
#pragma once
// Runs an App over the fake backend on its own thread for the length of a test.
#include <thread>

#include "app.hpp"
#include "fake/fake_backend.hpp"

namespace kova::fw::test {

struct MemoryAssets final : AssetProvider {
    std::map<std::string, std::string> files;
    std::optional<Bytes> get(std::string_view key) const override {
        auto it = files.find(std::string(key));
        if (it == files.end()) return std::nullopt;
        return Bytes(it->second.begin(), it->second.end());
    }
    void iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const override {
        for (const auto& [k, v] : files) fn(k, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
    }
    // The second token carries the key, so a test can tell which page a policy was built for:
    // "/index.html" gives 'sha256-/index.html'.
    std::vector<HashSource> page_csp_sources(std::string_view key) const override {
        return {{HashSource::Kind::Script, "'sha256-all'"}, {HashSource::Kind::Script, "'sha256-" + std::string(key) + "'"}};
    }
};

class FakeApp {
public:
    explicit FakeApp(std::function<void(AppBuilder&)> configure = {}, RunEventHandler on_run = {}) {
        auto backend = std::make_unique<FakeBackend>();
        // Taken before the move into the builder, which leaves `backend` null.
        fake = backend.get();
        AppBuilder builder(std::move(backend));
        auto assets = std::make_unique<MemoryAssets>();
        assets->files["/index.html"] = "<p>home</p>";
        builder.assets(std::move(assets));
        AppConfig cfg;
        cfg.version = "0.2.4";
        cfg.policy.csp = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'";
        cfg.policy.exempt = {"style-src"};
        builder.config(cfg);
        if (configure) configure(builder);
        app = std::move(*builder.build());
        thread = std::thread([this, on_run] { exit_code = app->run(on_run); });
        fake->wait_started();
        fake->sync([] {});  // setup hooks have run
    }
    ~FakeApp() {
        // The join needs the loop to end first, and a thread still joinable when its member is
        // destroyed would terminate the program.
        app->exit(0);
        thread.join();
    }
    Reply call(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        return fake->invoke(label, cmd, std::move(args)).get();
    }

    FakeBackend* fake = nullptr;
    std::unique_ptr<App> app;
    std::thread thread;
    int exit_code = -1;
};

}  // namespace kova::fw::test
