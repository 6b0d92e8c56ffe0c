#include "payload.hpp"

#include <cstring>

namespace kova::native {

std::optional<std::string> json_str_arg(const Json& payload, const char* key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string os_error_text(int code) {
    char buf[256];
    // The GNU strerror_r returns the message, which may or may not live in buf.
    const char* message = strerror_r(code, buf, sizeof buf);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace kova::native
