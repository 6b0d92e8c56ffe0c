/*
 * Checks how the window icon is obtained: the size from system metrics, the pixels from a
 * blue-green-red-alpha bitmap with its mask, and the embedded picture from its PNG form.
 */
#include <gtest/gtest.h>

#include "icon.hpp"

using namespace kova::context;

TEST(Icon, SizeFromSystemMetrics) {
    struct Case {
        int w, h;
        uint32_t ew, eh;
    };
    // A zero or negative metric becomes 32, each side on its own: -5 by 48 gives 32 by 48.
    const Case cases[] = {{0, 0, 32, 32}, {-5, 48, 32, 48}, {48, -1, 48, 32}, {48, 48, 48, 48}, {256, 256, 256, 256}};
    for (const auto& c : cases) EXPECT_EQ(icon_size_from_metrics(c.w, c.h), std::make_pair(c.ew, c.eh)) << c.w << "x" << c.h;
}

TEST(Icon, ColourAndMaskBecomeRgba) {
    using Px = std::vector<uint8_t>;
    struct Case {
        const char* name;
        Px colour;                // blue, green, red, alpha
        std::optional<Px> mask;   // what reading the mask gives
        bool mask_read;           // whether the mask must be asked for
        std::optional<Px> rgba;
    };
    const Px black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
    // The mask matters only when the alpha of every pixel is zero; a single 128 is enough to keep
    // another pixel's 0 as it is. From the mask, black gives alpha 255 and white gives 0, pixels
    // beyond its end count as opaque, and surplus mask pixels are ignored.
    const Case cases[] = {
        {"pure blue with alpha", {255, 0, 0, 255}, std::nullopt, false, Px{0, 0, 255, 255}},
        {"alpha kept as it is", {10, 20, 30, 128, 40, 50, 60, 0}, std::nullopt, false, Px{30, 20, 10, 128, 60, 50, 40, 0}},
        {"no alpha: black mask opaque, white transparent", {1, 2, 3, 0, 4, 5, 6, 0}, Px{0, 0, 0, 0, 255, 255, 255, 0},
         true, Px{3, 2, 1, 255, 6, 5, 4, 0}},
        {"only the mask's first byte counts", {1, 2, 3, 0}, Px{0, 255, 255, 255}, true, Px{3, 2, 1, 255}},
        {"mask shorter than the colour", {1, 2, 3, 0, 4, 5, 6, 0}, black, true, Px{3, 2, 1, 255, 6, 5, 4, 0}},
        {"mask longer than the colour", {1, 2, 3, 0}, Px{0, 0, 0, 0, 0, 0, 0, 0}, true, Px{3, 2, 1, 255}},
        {"unreadable mask", {1, 2, 3, 0}, std::nullopt, true, std::nullopt},
        {"white mask", {9, 8, 7, 0}, white, true, Px{7, 8, 9, 0}},
    };
    for (const auto& c : cases) {
        bool asked = false;
        // The mask comes through a callback so that the test can see whether it was asked for at
        // all.
        auto out = icon_rgba_from_bgra(c.colour, [&]() {
            asked = true;
            return c.mask;
        });
        EXPECT_EQ(asked, c.mask_read) << c.name;
        EXPECT_EQ(out, c.rgba) << c.name;
    }
}

TEST(Icon, EmbeddedMarkDecodesToRgba) {
    auto icon = load_default_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 256u);
    // This must stop the test on a mismatch, because the lookup below does no bounds check.
    ASSERT_EQ(icon->pixels.size(), 256u * 256u * 4u);
    auto at = [&](int x, int y) {
        // Rows follow each other with four bytes a pixel: (85, 85) starts at (85 * 256 + 85) * 4 =
        // 87380.
        const uint8_t* p = icon->pixels.data() + (size_t(y) * 256 + size_t(x)) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    EXPECT_EQ(at(0, 0)[3], 0);                                           // transparent corner
    EXPECT_EQ(at(85, 85), (std::vector<uint8_t>{0x22, 0x70, 0xED, 255}));   // top-left piece, writer blue
    EXPECT_EQ(at(170, 170), (std::vector<uint8_t>{0xEF, 0x39, 0x4C, 255})); // bottom-right piece, pdf red
    EXPECT_EQ(at(128, 20), (std::vector<uint8_t>{0x11, 0x12, 0x16, 255}));  // the tile

    // The start looks like a PNG but the rest does not follow, so decoding must report failure and
    // not return a partial icon.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_FALSE(decode_png_icon(junk));
    EXPECT_FALSE(decode_png_icon({}));
}
