/*
 * Swaps parts of the program's start-up for test ones chosen by environment variables. File
 * dialogs are answered from files in a folder, and the updater is built with a given trust file
 * and public key. With the variables unset or empty, the start parts stay as they came.
 */
#include "e2e_hooks.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "desktop/file_dialogs.hpp"
#include "lib/kova_native.hpp"
#include "testing.hpp"
#include "update/upd.hpp"

namespace kova::e2e {

namespace {

// An unset variable reads as empty, since a null from getenv must not reach std::string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class AnsweringDialogs final : public native::FileDialogs {
public:
    explicit AnsweringDialogs(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> open_file(fw::App&, const native::DialogRequest& r) override { return answer("open", r); }
    std::optional<std::string> save_file(fw::App&, const native::DialogRequest& r) override { return answer("save", r); }

private:
    // Logs the request, then reads the answer file afresh, so a test can change it between
    // dialogs. With folder /tmp/d, a "save" appends to /tmp/d/asked.jsonl and takes the first line
    // of /tmp/d/save-answer; a missing file or empty line gives no path.
    std::optional<std::string> answer(const std::string& kind, const native::DialogRequest& r) {
        // Keeps log lines whole when threads ask at once.
        std::lock_guard lock(mu_);
        nlohmann::json asked = {{"kind", kind}, {"fileName", r.file_name.value_or("")}, {"startFolder", r.start_folder.value_or("")},
                                {"owner", r.owner.value_or("")}};
        std::ofstream(folder_ + "/asked.jsonl", std::ios::app) << asked.dump() << "\n";
        std::ifstream in(folder_ + "/" + kind + "-answer");
        std::string path;
        if (!in || !std::getline(in, path) || path.empty()) return std::nullopt;
        return path;
    }
    std::string folder_;
    std::mutex mu_;
};

}  // namespace

void adjust(host::StartParts& parts) {
    if (std::string folder = env("KOVA_E2E_DIALOGS"); !folder.empty()) {
        parts.native_plugin = [folder] {
            native::NativeOptions options;
            options.dialogs = std::make_shared<AnsweringDialogs>(folder);
            return native::make_kova_native_plugin(std::move(options));
        };
    }
    std::string ca = env("KOVA_E2E_UPDATE_CA"), pubkey = env("KOVA_E2E_UPDATE_PUBKEY");
    // Both are needed; one alone leaves the updater unchanged.
    if (!ca.empty() && !pubkey.empty()) {
        parts.updater = [ca, pubkey](fw::AppBuilder& builder, const host::HostContext& context) {
            std::string version = context.config.version;
            builder.manage<update::UpdaterFactory>(update::UpdaterFactory{[ca, pubkey, version] {
                updater::testing::TestSetup setup;
                setup.trust_file = ca;
                setup.pubkey = pubkey;
                return updater::make_updater_for_tests(std::move(setup), version);
            }});
        };
    }
}

}  // namespace kova::e2e
