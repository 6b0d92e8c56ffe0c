#pragma once
// The updater over the fake window layer, against the loopback update server: a private folder for
// settings and the temporary folder, one window "main" that collects the "kova://update" events.
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "apply.hpp"
#include "check.hpp"
#include "fake_app.hpp"
#include "rig.hpp"
#include "temp_dir.hpp"
#include "testing.hpp"
#include "upd.hpp"
#include "wins.hpp"
#include "wiring.hpp"

namespace kova::update::test {

namespace fs = std::filesystem;
using fw::Json;
using fw::Reply;

inline Json event_payload(const std::string& script) {
    size_t at = script.find("\"kova://update\",\"*\",");
    if (at == std::string::npos) return nullptr;
    size_t start = at + std::string("\"kova://update\",\"*\",").size();
    return Json::parse(script.substr(start, script.rfind(");") - start));
}

// Puts the variables back as they were when the test ends.
struct EnvGuard {
    EnvGuard() {
        for (const char* name : kNames)
            if (const char* v = std::getenv(name)) saved[name] = v;
    }
    ~EnvGuard() {
        for (const char* name : kNames) {
            auto it = saved.find(name);
            if (it == saved.end()) ::unsetenv(name);
            else ::setenv(name, it->second.c_str(), 1);
        }
        update::set_update_base_override(nullptr);
    }
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "TMPDIR", "KOVA_UPDATE_FIRST_SECS"};
    std::map<std::string, std::string> saved;
};

// Environment of one test; set before the app starts.
struct UpdateEnv {
    UpdateEnv() : server(ca) {
        ca.write_pem(dir.path / "ca.pem");
        fs::create_directories(dir.path / "tmp");
        ::setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
        ::setenv("TMPDIR", (dir.path / "tmp").c_str(), 1);
        set_update_base_override(server.origin().c_str());
        ::setenv("KOVA_UPDATE_FIRST_SECS", "99999999", 1);  // no background check unless a test asks
    }
    fs::path settings_file() const { return dir.path / "config" / "com.veltrima.suite" / "update.json"; }
    void write_settings(const std::string& text) const {
        fs::create_directories(settings_file().parent_path());
        std::ofstream(settings_file(), std::ios::binary) << text;
    }
    // The manifest of `channel` announces `version` with this installer, signed by our key unless told.
    void announce(const std::string& version, const std::string& installer, std::optional<std::string> signature = {},
                  const std::string& channel = "stable") {
        Json m = {{"version", version}, {"notes", "notes of " + version}, {"pub_date", "2026-12-01T10:00:00Z"},
                  {"platforms", {{updater::platform_key(),
                                  {{"url", server.origin() + "/installer"},
                                   {"signature", signature ? *signature : key.sign_release(updater::rig::as_bytes(installer), version, "installer")}}}}}};
        server.route("/" + channel + "/latest.json", updater::rig::Answer{200, m.dump()});
    }

    EnvGuard env_guard;
    updater::rig::TempDir dir;
    updater::rig::TestCa ca;
    updater::rig::Server server;
    updater::rig::SigningKey key;
};

class UpdateApp {
public:
    explicit UpdateApp(UpdateEnv& env) : env_(env) {
        std::string trust = (env.dir.path / "ca.pem").string();
        std::string pubkey = env.key.public_key_b64();
        app_.emplace(
            [trust, pubkey](fw::AppBuilder& b) {
                docwin::manage_wins(b);
                b.manage<UpdaterFactory>(UpdaterFactory{[trust, pubkey] {
                    updater::testing::TestSetup setup;
                    setup.trust_file = trust;
                    setup.pubkey = pubkey;
                    setup.http.connect_timeout = std::chrono::seconds(5);
                    setup.http.low_speed_time = std::chrono::seconds(10);
                    return updater::make_updater_for_tests(std::move(setup), "0.2.4");
                }});
                host::AppBodies bodies;
                fill_update_bodies(bodies);
                b.invoke_handler(host::make_app_invoke_handler(std::move(bodies)));
                b.setup(start_updates);
            },
            on_run_event);
        fw::WindowOptions o;
        o.label = "main";
        (void)app_->app->create_window(o);
    }
    fw::App& app() { return *app_->app; }
    fw::test::FakeApp& fake() { return *app_; }
    Reply call(const std::string& cmd, Json args = Json::object()) { return app_->call("main", cmd, std::move(args)); }
    // Every "kova://update" the window received so far.
    std::vector<Json> events() {
        app_->fake->sync([] {});
        std::vector<Json> out;
        auto window = app_->fake->window("main");
        for (const auto& s : window->evaluated)
            if (auto p = event_payload(s); !p.is_null()) out.push_back(p);
        return out;
    }
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (const auto& e : events()) out.push_back(e["phase"]);
        return out;
    }
    bool has_pending() {
        return upd(app()).pending.with([](std::optional<Pending>& p) { return p.has_value(); });
    }
    void stop() { app_.reset(); }  // the loop ends: the exit event runs

private:
    UpdateEnv& env_;
    std::optional<fw::test::FakeApp> app_;
};

// Waits up to five seconds for the condition.
template <class F>
bool eventually(F cond) {
    for (int i = 0; i < 500; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

}  // namespace kova::update::test
