#pragma once
// Turns a request of the application origin into a served answer: key lookup with fallbacks, content type
// and the page policy header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"

namespace kova::fw {

struct PagePolicy {
    std::string csp;                        // the configured policy, one line
    std::vector<std::string> exempt;        // directives the server never changes
};

struct ServedAsset {
    int status = 200;
    std::string served_key;
    std::string content_type;
    std::optional<std::string> csp;  // only for pages
    Bytes body;
};

// Request path (as in the URL, still percent-encoded) -> the requested path with the leading "/" removed.
std::string requested_path(std::string_view url_path);
// The requested path -> the key asked first ("/" + components joined by "/").
std::string request_key(std::string_view requested);
std::vector<std::string> candidate_keys(const std::string& key);
std::string content_type_for(std::string_view requested, const Bytes& body);
std::string build_page_csp(const PagePolicy& policy, const std::vector<HashSource>& sources);
std::string percent_decode(std::string_view text);

// Never empty when the provider has "/index.html"; nullopt otherwise.
std::optional<ServedAsset> serve_asset(const AssetProvider& provider, const PagePolicy& policy, std::string_view url_path);

}  // namespace kova::fw
