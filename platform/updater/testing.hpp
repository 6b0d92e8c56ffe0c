#pragma once
// Test builds only (library kova_updater_testing): an updater that trusts a throw-away CA and a
// throw-away signing key, and whose install does not end the test process.
#include <functional>
#include <memory>
#include <string>

#include "updater.hpp"

namespace kova::updater {

namespace testing {
struct TestSetup {
    std::string trust_file;      // PEM of the test CA
    std::string pubkey;          // Base64 of the test minisign public key
    https::HttpOptions http;     // time-outs; trust_file is set from above
    std::string temp_root;       // where install writes the installer
    std::function<void()> exit_process;  // what install does instead of ending the process
    uint64_t max_download = uint64_t(1) << 30;
};
}  // namespace testing

std::unique_ptr<Updater> make_updater_for_tests(testing::TestSetup setup, std::string current_version);

}  // namespace kova::updater
