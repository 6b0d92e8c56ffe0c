// The start-up over the fake window layer, as a program of its own so that tests can watch its exit code,
// its output and what it leaves in the registry. A normal start that reaches the event loop ends with 42.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fake/fake_backend.hpp"
#include "fake_app.hpp"
#include "registry.hpp"
#include "startup.hpp"

using namespace kova;

namespace {

// Counts the calls of the background re-registration.
struct CountingRegistration final : host::Registration {
    host::MinimalRegistration inner;
    std::atomic<int> started{0}, finished{0};
    kova::Status register_shell() override {
        ++started;
        auto r = inner.register_shell();
        ++finished;
        return r;
    }
    kova::Status unregister_shell() override { return inner.unregister_shell(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (const char* deny = std::getenv("KOVA_REGISTRY_DENY")) registry::Hive::deny_in_current_user(deny);
    auto registration = std::make_shared<CountingRegistration>();
    host::StartParts parts;
    parts.registration = registration;
    parts.build_context = [] {
        host::HostContext context;
        if (!std::getenv("KOVA_DRIVER_NO_ASSETS")) context.assets = std::make_unique<fw::test::MemoryAssets>();
        return context;
    };
    parts.make_backend = []() -> kova::Result<std::unique_ptr<fw::Backend>> {
        if (std::getenv("KOVA_DRIVER_NO_DISPLAY")) return kova::fail("no display: GTK could not be initialised");
        return std::unique_ptr<fw::Backend>(std::make_unique<fw::FakeBackend>());
    };
    parts.setup = [registration](fw::App& app) {
        if (std::getenv("KOVA_DRIVER_WAIT_REREG"))
            for (int i = 0; i < 1000 && registration->finished == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::printf("[driver] normal start; re-registrations started %d, finished %d\n", registration->started.load(),
                    registration->finished.load());
        app.exit(42);
    };
    host::end_process(host::run_host(std::vector<std::string>(argv, argv + argc), std::move(parts)));
}
