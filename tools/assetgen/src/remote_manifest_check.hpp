#pragma once
// kova-remote.json at the tree's root is read by the program at run time, which skips what it cannot
// use without a word; the build refuses such a manifest instead.
#include <string_view>

namespace kova::assetgen {

// Throws std::runtime_error naming the first fault: not one JSON object, `site` not an https origin,
// `build` not a string, `files` not an object, or an entry whose `size` is not a plain unsigned integer
// or whose `sha256` is not 64 lower-case hex digits.
void check_remote_manifest(std::string_view text);

}  // namespace kova::assetgen
