#pragma once
// The update check: the manifest of the user's channel, the download of a newer installer with its
// progress, and the background schedule.
#include <cstdint>
#include <optional>
#include <string>

#include "app.hpp"
#include "dispatcher.hpp"
#include "settings.hpp"

namespace kova::update {

// The built-in address of the update server, used unless a test build names another.
inline constexpr const char* kBuiltInBase = "https://update.veltrima.com/kova-suite";
inline constexpr uint64_t kDefaultFirstDelay = 20;     // seconds
inline constexpr uint64_t kCheckPeriod = 21600;        // seconds

// "preview" for exactly that channel, otherwise "stable".
std::string update_channel(const Settings& settings);
// The override when set and valid UTF-8 (even empty), else the built-in base; every trailing '/' removed.
std::string update_base();
// Test builds only (the shipped program never calls it): the update server to ask in place of the built-in
// one, as KOVA_UPDATE_BASE_RUNTIME gives it; nullptr goes back to the built-in one.
void set_update_base_override(const char* base);
std::string update_endpoint(const std::string& base, const std::string& channel);
// The first delay from KOVA_UPDATE_FIRST_SECS's value: an optional '+' and digits that fit 64 bits;
// anything else (or no value) gives 20.
uint64_t first_delay(const char* value);

// Turns received byte counts into progress reports: each call gives the new percentage when it moved by
// 5 or more since the last report.
class ProgressSteps {
public:
    std::optional<double> add(uint64_t chunk, std::optional<uint64_t> total);

private:
    uint64_t received_ = 0;
    double last_ = 0;
};

// One check with the download that follows; the error text (already in the status) or nothing. Returns
// at once when a check is running.
Status run_update_check(fw::App& app);
// The body of `update_check`: the status record after the check, or its error text.
host::Answer check_update_task(fw::App& app);
// Starts the background schedule: the first delay, then a check every six hours while `auto` is on.
void start_background_updates(fw::App& app);

}  // namespace kova::update
