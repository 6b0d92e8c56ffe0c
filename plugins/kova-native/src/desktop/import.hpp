#pragma once
// The open check and the file record {mime, ms, name, path, size, writable}.
#include <string>
#include <string_view>

#include "../lib/outcome.hpp"
#include "app.hpp"

namespace kova::native {

// Decides whether the path may be opened; passing, it answers file_info of the path as received.
Outcome check_import_uri(fw::App& app, const std::string& path);

// Whether the open check lets the path through (the file need not be readable now); enters nothing.
bool may_open(fw::App& app, const std::string& path);

// Describes the file and enters it in the register; nothing is entered when it fails.
Outcome file_info(fw::App& app, const std::string& path);

// By the text after the name's last '.', or the whole name without one; "" when unknown.
std::string mime_for_name(std::string_view name);

}  // namespace kova::native
