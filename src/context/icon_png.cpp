// PNG decoding through gdk-pixbuf, kept apart from the pure pixel step.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "icon.hpp"
#include "icon_data.hpp"

namespace kova::context {

std::optional<IconImage> decode_png_icon(std::span<const uint8_t> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return std::nullopt;
    bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    // The close comes first in the && so that it runs even after a failed write: a loader has to
    // be closed before its last reference is dropped. Closing can also fail by itself, for example
    // when the data is cut short.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    // The pixbuf belongs to the loader, so it gets no unref here, and its pixels must be copied
    // out before the loader is released below.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<IconImage> out;
    if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
        if (w > 0 && h > 0 && (channels == 3 || channels == 4)) {
            IconImage img;
            img.width = uint32_t(w);
            img.height = uint32_t(h);
            img.pixels.resize(size_t(w) * size_t(h) * 4);
            for (int y = 0; y < h; ++y) {
                // Source rows may end in padding, so they are stepped by the stride: three RGB
                // pixels hold 9 bytes but may occupy 12. Output rows have no padding.
                const guchar* row = src + size_t(y) * size_t(stride);
                uint8_t* dst = img.pixels.data() + size_t(y) * size_t(w) * 4;
                for (int x = 0; x < w; ++x) {
                    std::memcpy(dst + x * 4, row + x * channels, 3);
                    // An image without an alpha channel becomes fully opaque.
                    dst[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 255;
                }
            }
            out = std::move(img);
        }
    }
    g_object_unref(loader);
    return out;
}

std::optional<IconImage> load_default_window_icon() { return decode_png_icon(kDefaultIconPng); }

}  // namespace kova::context
