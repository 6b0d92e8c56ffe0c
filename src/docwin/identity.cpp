/*
 * Maps a product name to what the desktop shows for its window: application id, title, picture and
 * relaunch data. The string helpers work on the paths they are given, and apply_window_identity
 * combines them, setting the picture first and then writing the properties through the shell's
 * store. Text that is no product falls back to the Suite throughout.
 */
#include "identity.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

#include "shell.hpp"

namespace kova::docwin {

bool is_product(std::string_view text) {
    return text == "writer" || text == "spread" || text == "present" || text == "pdf";
}

ProductIdentity product_identity(std::string_view product) {
    if (product == "writer") return {std::string(kAppIdentifier) + ".writer", "KOVA Writer"};
    if (product == "spread") return {std::string(kAppIdentifier) + ".spread", "KOVA Spread"};
    if (product == "present") return {std::string(kAppIdentifier) + ".present", "KOVA Present"};
    if (product == "pdf") return {std::string(kAppIdentifier) + ".pdf", "KOVA PDF"};
    return {kAppIdentifier, "KOVA Suite"};
}

// With relative "a.ico", "/opt/kova/app" gives "/opt/kova/icons/a.ico", "/app" gives
// "/icons/a.ico", and an empty path gives "./icons/a.ico".
std::string icon_path_beside(std::string_view exe_path, std::string_view relative) {
    std::string folder;
    size_t slash = exe_path.rfind('/');
    if (exe_path.empty() || exe_path == "/") folder = ".";  // no parent at all
    else if (slash == std::string_view::npos) folder = "";   // a bare name: relative to the working folder
    else if (slash == 0) folder = "/";
    else folder = std::string(exe_path.substr(0, slash));
    std::string out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    return out + "icons/" + std::string(relative);
}

std::string product_icon_path(std::string_view relative) { return icon_path_beside(shell::current_exe_path(), relative); }

// The quotes keep a path with spaces in one argument: "/opt/my app/kova" --app pdf.
std::string relaunch_command(std::string_view exe_path, std::string_view product) {
    std::string quoted = "\"" + std::string(exe_path) + "\"";
    return is_product(product) ? quoted + " --app " + std::string(product) : quoted;
}

// The ",0" suffix selects the first icon in the resource. The Suite uses the executable itself, a
// product its own .ico file.
std::string relaunch_icon(std::string_view exe_path, std::string_view product) {
    if (!is_product(product)) return std::string(exe_path) + ",0";
    return icon_path_beside(exe_path, "products/" + std::string(product) + ".ico") + ",0";
}

std::optional<fw::RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE depends
    // on it. A 16 by 16 picture needs 16 * 16 * 4 = 1024 bytes.
    image.format = PNG_FORMAT_RGBA;
    fw::RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

void apply_window_identity(fw::App& app, const std::string& label, std::string_view product) {
    // A picture that cannot be decoded is skipped, and the properties are still written.
    if (auto picture = decode_png(product_picture(product))) app.set_icon(label, *picture);
    if (!app.has_window(label)) return;  // gone already: nothing to label

    ProductIdentity id = product_identity(product);
    struct Property {
        shell::WindowProperty key;
        std::string value;
    } properties[] = {
        {shell::WindowProperty::RelaunchCommand, relaunch_command(shell::current_exe_path(), product)},
        {shell::WindowProperty::RelaunchDisplayName, id.display_name},
        {shell::WindowProperty::RelaunchIcon, relaunch_icon(shell::current_exe_path(), product)},
        {shell::WindowProperty::AppUserModelId, id.app_id},
    };
    auto store = shell::open_window_store(label);
    // An open failure is carried in done, so the loop and the commit are skipped by the same check
    // that stops them after a failed set.
    shell::Status done = store ? shell::Status{} : shell::Status{store.error()};
    for (size_t i = 0; done.ok() && i < std::size(properties); ++i) {
        done = (*store)->set(properties[i].key, properties[i].value);
        // On this desktop the taskbar groups windows by their class.
        if (done.ok() && properties[i].key == shell::WindowProperty::AppUserModelId) app.set_app_id(label, id.app_id);
    }
    // Reached with success only when every property was set; after a refusal nothing is committed.
    if (done.ok()) done = (*store)->commit();
    if (store) store->reset();
    if (!done.ok()) std::fprintf(stderr, "[kova-app] 창 아이덴티티: %s\n", done.error().message.c_str());
}

}  // namespace kova::docwin
