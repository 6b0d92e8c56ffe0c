#pragma once
// Reading the payload of a command and the small routines the method branches share.
#include <optional>
#include <string>

#include "outcome.hpp"

namespace kova::native {

// A non-empty JSON string under exactly `key`; anything else (no object, absent, other kind, "") is absent.
std::optional<std::string> json_str_arg(const Json& payload, const char* key);

inline Outcome plugin_error(std::string text) { return Outcome::failure(std::move(text)); }

// "{message} (os error {code})" for an errno value.
std::string os_error_text(int code);

}  // namespace kova::native
