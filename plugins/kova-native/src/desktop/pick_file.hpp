#pragma once
// The open dialog's filters from an HTML accept list.
#include <string>
#include <string_view>
#include <vector>

namespace kova::native {

// Clean extensions in order: pieces between commas, trimmed, leading dots removed, A to Z lower-cased;
// empty pieces and MIME types or wildcards (a '/' or '*') are left out.
std::vector<std::string> extension_filters(std::string_view accept);

}  // namespace kova::native
