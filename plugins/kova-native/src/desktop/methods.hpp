#pragma once
// The desktop branches of the method dispatch.
#include "../lib/outcome.hpp"
#include "app.hpp"

namespace kova::native {

Outcome import_uri_method(fw::App& app, const Json& payload);  // "importUri"
Outcome pick_file_method(fw::App& app, const Json& payload);   // "pickFile"

}  // namespace kova::native
