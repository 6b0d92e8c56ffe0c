#pragma once
// The updater component: asks the update server's manifest whether a newer release exists, downloads
// its installer, checks the installer's minisign signature and installs it by starting it with the
// installer's arguments and ending the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "https.hpp"
#include "kova/result.hpp"
#include "manifest.hpp"

namespace kova::updater {

inline constexpr const char* kInsecureEndpoint = "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* kBadManifestStatus = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kVersionMismatch = "The signature is for another version than the update announces";
inline constexpr const char* kFileMismatch = "The signature is for another file than the update's installer";
inline constexpr const char* kNotNewer = "The update is not newer than the running version";

// A newer release, or nothing when the server has none.
using CheckOutcome = Result<std::optional<Release>>;
// The verified installer.
using DownloadOutcome = Result<std::shared_ptr<const std::vector<uint8_t>>>;

// Called for every piece of the installer: its size and the declared total, when the answer has one.
using ChunkProgress = std::function<void(uint64_t chunk, std::optional<uint64_t> total)>;

namespace testing {
struct TestSetup;
}

class Updater {
public:
    // The program's updater: `settings` holds "pubkey" (Base64 of a minisign public key); peers are checked
    // against the system's trust store.
    Updater(const nlohmann::json& settings, std::string current_version);

    // The one address of the manifest; refused when it is not an absolute https URL.
    Status set_endpoint(const std::string& url);

    CheckOutcome check() const;
    DownloadOutcome download(const Release& release, const ChunkProgress& progress) const;
    // The signature must be valid and its trusted comment must name the release's version and installer file;
    // the release must be newer than the running version.
    Status verify(const Release& release, std::span<const uint8_t> bytes) const;
    // Writes the installer into a private temporary folder, starts it and ends the process with 0. Returns
    // only on failure, with the reason (or when a test's updater does not end the process).
    Status install(const Release& release, std::span<const uint8_t> bytes) const;

    const std::string& current_version() const { return parts_.current; }

private:
    struct Parts {
        std::string pubkey;
        std::string current;
        https::HttpOptions http = [] {
            https::HttpOptions o;
            o.user_agent = "KOVA-Suite-Updater";
            return o;
        }();
        std::string temp_root;                          // empty: the system temporary folder
        std::function<void()> exit_process;             // default: flush and _exit(0)
        uint64_t max_download = uint64_t(1) << 30;      // an installer is far smaller; more is refused
    };
    explicit Updater(Parts parts);
    friend std::unique_ptr<Updater> make_updater_for_tests(testing::TestSetup setup, std::string current_version);

    Parts parts_;
    std::string endpoint_;
};

// Whether a signature's trusted comment ("timestamp:<secs> file:<installer name> version:<version>", fields
// apart by blanks or tabs) vouches for this release, and the release is newer than `current`; else the
// refusal.
Status release_fault(const Release& release, const std::string& trusted_comment, const std::string& current);

// Checks an endpoint: fine when it is an absolute https URL; "<url>: <fault>" when it is no absolute URL at
// all; kInsecureEndpoint for any other scheme.
Status endpoint_fault(const std::string& url);

}  // namespace kova::updater
