/*
 * Builds an Updater directly from its parts, moving the strings, HTTP options and exit callback
 * out of the test set-up.
 */
#include "testing.hpp"

namespace kova::updater {

std::unique_ptr<Updater> make_updater_for_tests(testing::TestSetup setup, std::string current_version) {
    Updater::Parts parts;
    parts.pubkey = std::move(setup.pubkey);
    parts.current = std::move(current_version);
    parts.http = std::move(setup.http);
    // This must follow the assignment of parts.http, which would otherwise overwrite the trust
    // file.
    parts.http.trust_file = std::move(setup.trust_file);
    parts.temp_root = std::move(setup.temp_root);
    parts.exit_process = std::move(setup.exit_process);
    parts.max_download = setup.max_download;
    return std::unique_ptr<Updater>(new Updater(std::move(parts)));
}

}  // namespace kova::updater
