#pragma once
// The open dialog's filters from an HTML accept list, and the owner of a dialog.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"

namespace kova::native {

// Clean extensions in order: pieces between commas, trimmed, leading dots removed, A to Z lower-cased;
// empty pieces and MIME types or wildcards (a '/' or '*') are left out.
std::vector<std::string> extension_filters(std::string_view accept);

std::optional<std::string> dialog_owner(fw::App& app);

}  // namespace kova::native
