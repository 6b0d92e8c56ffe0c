#pragma once
// The update status record: what pages show in the update banner and the settings sheet.
#include <cstdint>
#include <optional>
#include <string>

#include "app.hpp"
#include "dispatcher.hpp"

namespace kova::update {

struct UpdStatus {
    std::string current;
    std::string phase;  // idle, checking, latest, downloading, ready, error
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<double> progress;  // 0 to 100
    std::optional<std::string> error;
    std::optional<uint64_t> checked_at;  // seconds since 1970 UTC
    bool automatic = false;
    std::string channel;
};

// The record as a JSON value (all nine keys; a progress that is not finite is null).
fw::Json status_json(const UpdStatus& status);
// The record's text with its keys in declaration order, compact.
std::string status_text(const UpdStatus& status);

// The record as a command's answer: sent as status_text, readable in the process as status_json.
host::Answer status_answer(const UpdStatus& status);

// Whole seconds since 1970-01-01 UTC; 0 for a clock set earlier.
uint64_t now_seconds();

}  // namespace kova::update
