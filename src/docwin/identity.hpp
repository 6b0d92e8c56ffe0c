#pragma once
// Each window shows as the product it holds: its own picture, its own class for the taskbar grouping, and
// the relaunch properties that start that product again. The Suite window keeps the program's identity.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app.hpp"

namespace kova::docwin {

constexpr const char* kAppIdentifier = "com.veltrima.suite";

// Exactly writer, spread, present and pdf, byte for byte; everything else stands for the Suite.
bool is_product(std::string_view text);

struct ProductIdentity {
    std::string app_id;        // com.veltrima.suite.<product>, or com.veltrima.suite for the Suite
    std::string display_name;  // "KOVA Writer", ..., "KOVA Suite"
};
ProductIdentity product_identity(std::string_view product);

// <folder of the executable>/icons/<relative>; "icons/<relative>" for a bare executable name.
std::string product_icon_path(std::string_view relative);
std::string icon_path_beside(std::string_view exe_path, std::string_view relative);

// The relaunch command and icon resource a window of this product carries.
std::string relaunch_command(std::string_view exe_path, std::string_view product);
std::string relaunch_icon(std::string_view exe_path, std::string_view product);

// The compiled-in PNG picture of a product (the Suite's for any other text).
std::span<const uint8_t> product_picture(std::string_view product);
std::optional<fw::RgbaImage> decode_png(std::span<const uint8_t> bytes);

// Gives the window its picture, class and relaunch properties. Never fails towards the caller; a refusal
// of the shell is one line on standard error.
void apply_window_identity(fw::App& app, const std::string& label, std::string_view product);

}  // namespace kova::docwin
