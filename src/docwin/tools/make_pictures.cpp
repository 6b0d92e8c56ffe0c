// Draws the window pictures of the four products and of the Suite at build time. Writes them as a C++
// source that compiles them into the program, and the product icons as .ico files (one PNG image each)
// into the `icons/products` folder beside the executable.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Components run from 0 to 1, and the colour is not multiplied by its alpha; fill() does that when
// it paints.
struct Colour {
    float r, g, b, a = 1.0f;
};

// Takes red from the top byte, then green, then blue. 0x2F6BE0 gives 47/255, 107/255 and 224/255,
// about 0.18, 0.42 and 0.88, with alpha left at 1.
Colour hex(unsigned rgb) { return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f}; }
const Colour kWhite = hex(0xFFFFFF);

using Shape = std::function<bool(float, float)>;

// A picture built up by painting shapes in order, later ones over earlier ones. Pixels are four
// floats, row by row from the top, with colour multiplied by alpha; png() turns them into bytes.
class Canvas {
public:
    // All zeros means fully transparent, so whatever no shape covers stays see-through. The cast
    // comes first so that the product is computed in size_t.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}

    // Paints the shape over what is there, each pixel covered by the share of its 4x4 samples inside.
    void fill(const Shape& inside, Colour c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                int hits = 0;
                // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions, which
                // smooths the edges without any work in the shapes.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                if (!hits) continue;
                // With 8 of 16 samples inside an opaque shape, a is 0.5. White over opaque blue
                // then gives red 0.5 + 0.18 * 0.5 = 0.59, and alpha stays 1.
                float a = c.a * hits / 16.0f;
                float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
                p[0] = c.r * a + p[0] * (1 - a);  // premultiplied
                p[1] = c.g * a + p[1] * (1 - a);
                p[2] = c.b * a + p[2] * (1 - a);
                p[3] = a + p[3] * (1 - a);
            }
    }

    std::vector<unsigned char> png() const {
        std::vector<unsigned char> rgba(px_.size());
        for (size_t i = 0; i < px_.size(); i += 4) {
            float a = px_[i + 3];
            // PNG stores colour without alpha multiplied in, so it is divided out again. Pixels
            // with alpha 0 are written as black to avoid a division by zero, and fmin stops a
            // rounding error above 1 from overflowing the byte.
            for (int k = 0; k < 3; ++k) rgba[i + k] = a > 0 ? static_cast<unsigned char>(std::lround(255 * std::fmin(1.0f, px_[i + k] / a))) : 0;
            rgba[i + 3] = static_cast<unsigned char>(std::lround(255 * a));
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w_);
        image.height = static_cast<png_uint_32>(h_);
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no buffer, this call just stores the needed size; the second call writes the data.
        // The row stride of 0 means that rows are tightly packed.
        if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) fail("PNG size");
        std::vector<unsigned char> out(size);
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) fail("PNG write");
        // The second call sets size to the bytes really written.
        out.resize(size);
        return out;
    }

    // Ends the program with status 1, so a build step that runs it stops there.
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "make_pictures: %s failed\n", what);
        std::exit(1);
    }

private:
    int w_, h_;
    std::vector<float> px_;
};

Shape rounded(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // The nearest point of the inner rectangle, which is the outer one shrunk by r; a sample
        // is inside when it lies within r of it. For the tile, (8, 8) maps to (56, 56), about 68
        // away and so outside 48, while (8, 128) maps to (56, 128), exactly 48 away and inside. r
        // may be at most half the shorter side.
        float cx = std::fmax(x0 + r, std::fmin(x, x1 - r)), cy = std::fmax(y0 + r, std::fmin(y, y1 - r));
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

// Angles in degrees, clockwise from the top.
Shape sector(float cx, float cy, float r, float from, float to) {
    return [=](float x, float y) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) return false;
        // The arguments are swapped from the usual y, x order, and y is flipped because it grows
        // downwards. That puts 0 at the top and 90 to the right.
        float a = std::atan2(x - cx, cy - y) * 180.0f / static_cast<float>(M_PI);
        // atan2 gives the left half as negative, so a point straight left turns from -90 into 270.
        if (a < 0) a += 360;
        // from must not exceed to, so one sector cannot run across the top.
        return a >= from && a <= to;
    };
}

Shape stroke(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        // The position of the nearest point along the line, held between 0 and 1, which gives the
        // stroke round ends. The two end points must differ, as their squared distance is the
        // divisor.
        float t = std::fmax(0.0f, std::fmin(1.0f, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)));
        float px = x0 + t * dx - x, py = y0 + t * dy - y;
        return px * px + py * py <= width * width / 4;
    };
}

// Leaves a transparent margin of 8 on every side of a 256-pixel canvas.
void tile(Canvas& c, Colour colour) { c.fill(rounded(8, 8, 248, 248, 48), colour); }

std::vector<unsigned char> writer() {
    Canvas c(256, 256);
    Colour blue = hex(0x2F6BE0);
    tile(c, blue);
    c.fill(rounded(68, 44, 188, 212, 12), kWhite);
    // Lines at y 88, 118, 148 and 178; the last one stops at 136 instead of 160, like the end of a
    // paragraph.
    for (int i = 0; i < 4; ++i) c.fill(stroke(96, 88 + i * 30.0f, i == 3 ? 136 : 160, 88 + i * 30.0f, 12), blue);
    return c.png();
}

std::vector<unsigned char> spread() {
    Canvas c(256, 256);
    Colour green = hex(0x1F9D55);
    tile(c, green);
    c.fill(rounded(52, 60, 204, 196, 12), kWhite);
    c.fill(rounded(52, 60, 204, 94, 12), hex(0xBFE8CF));
    // Drawn after the header band, so the line at 94 covers its lower edge.
    for (float y : {94.0f, 128.0f, 162.0f}) c.fill(stroke(52, y, 204, y, 6), green);
    for (float x : {103.0f, 154.0f}) c.fill(stroke(x, 60, x, 196, 6), green);
    return c.png();
}

std::vector<unsigned char> present() {
    Canvas c(256, 256);
    Colour pink = hex(0xD6457F);
    tile(c, pink);
    // Three quarters of a circle, leaving the upper right open for the slice below, whose centre
    // is moved 14 right and 14 up.
    c.fill(sector(120, 136, 74, 90, 360), kWhite);
    c.fill(sector(134, 122, 74, 0, 90), hex(0xF7C6D9));  // the slice pulled out
    return c.png();
}

std::vector<unsigned char> pdf() {
    Canvas c(256, 256);
    Colour red = hex(0xD93A2F);
    tile(c, red);
    c.fill(rounded(68, 36, 188, 200, 12), kWhite);
    for (int i = 0; i < 3; ++i) c.fill(stroke(92, 76 + i * 26.0f, 164, 76 + i * 26.0f, 10), hex(0xF2B8B3));
    float px = 84, py = 178;
    for (int i = 1; i <= 32; ++i) {
        // One and a half sine waves in 32 short strokes, with the height shrinking to a third by
        // the end. At i = 16, x is 148, the sine is -1 and the factor 2/3, so y is 178 + 9.3. The
        // round stroke ends hide the joints.
        float x = 84 + i * 4.0f, y = 178 - 14 * std::sin(i / 32.0f * 3.0f * static_cast<float>(M_PI)) * (1 - i / 48.0f);
        c.fill(stroke(px, py, x, y, 8), hex(0x7A1711));
        px = x;
        py = y;
    }
    return c.png();
}

std::vector<unsigned char> suite() {
    Canvas c(512, 512);
    c.fill(rounded(16, 16, 496, 496, 96), kWhite);
    const unsigned colours[4] = {0x2F6BE0, 0x1F9D55, 0xD6457F, 0xD93A2F};
    for (int i = 0; i < 4; ++i) {
        // Column from i % 2 and row from i / 2. The last square starts at 268 and ends at 408,
        // which leaves 104 on the right, the same as on the left.
        float x = 104 + (i % 2) * 164.0f, y = 104 + (i / 2) * 164.0f;
        c.fill(rounded(x, y, x + 140, y + 140, 32), hex(colours[i]));
    }
    return c.png();
}

// Wraps one PNG in an icon file. The header is fixed for a picture of 256 by 256, so the caller
// must pass one of that size.
std::vector<unsigned char> ico(const std::vector<unsigned char>& png) {
    auto le16 = [](std::vector<unsigned char>& o, unsigned v) { o.push_back(v & 255); o.push_back((v >> 8) & 255); };
    auto le32 = [&](std::vector<unsigned char>& o, unsigned v) { le16(o, v & 0xFFFF); le16(o, v >> 16); };
    std::vector<unsigned char> out;
    le16(out, 0);
    le16(out, 1);  // an icon
    le16(out, 1);  // one image
    // The size fields are single bytes, in which 0 stands for 256.
    out.push_back(0);  // 256 wide
    out.push_back(0);  // 256 high
    out.push_back(0);
    out.push_back(0);
    le16(out, 1);
    // Bits per pixel, matching the four 8-bit channels that png() writes.
    le16(out, 32);
    le32(out, static_cast<unsigned>(png.size()));
    // Where the image starts: 6 bytes of file header plus 16 bytes for the one directory entry. It
    // changes if a second image is added.
    le32(out, 22);
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, because writing to an unopened stream leaves it in a failed
    // state.
    if (!out) Canvas::fail(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pictures <pictures.cpp> <icons folder>\n");
        return 2;
    }
    struct Picture {
        // Used as part of a C++ variable name, as the .ico file name and as the text compared in
        // product_picture, so it must be valid in all three.
        const char* product;
        std::vector<unsigned char> png;
    } pictures[] = {{"writer", writer()}, {"spread", spread()}, {"present", present()}, {"pdf", pdf()}, {"suite", suite()}};

    std::filesystem::path icons = std::filesystem::path(argv[2]) / "products";
    // Creates missing parent folders too, and an existing folder is not an error.
    std::filesystem::create_directories(icons);
    std::string src = "// Generated by make_pictures.\n#include \"identity.hpp\"\n\nnamespace kova::docwin {\nnamespace {\n";
    for (const auto& p : pictures) {
        src += "const uint8_t k_" + std::string(p.product) + "[] = {";
        // Starts a new line before every 24th value, including the first.
        for (size_t i = 0; i < p.png.size(); ++i) src += (i % 24 ? "" : "\n") + std::to_string(p.png[i]) + ",";
        src += "\n};\n";
        // The Suite picture is 512 pixels wide and does not fit the header that ico() writes, so
        // it goes into the source alone.
        if (std::string(p.product) != "suite") write_file(icons / (std::string(p.product) + ".ico"), ico(p.png));
    }
    src += "}  // namespace\n\nstd::span<const uint8_t> product_picture(std::string_view product) {\n";
    for (const auto& p : pictures)
        if (std::string(p.product) != "suite") src += "    if (product == \"" + std::string(p.product) + "\") return k_" + p.product + ";\n";
    // Any name not matched above, "suite" included, gets the Suite picture.
    src += "    return k_suite;\n}\n\n}  // namespace kova::docwin\n";
    std::ofstream out(argv[1], std::ios::trunc);
    out << src;
    // A source file that could not be opened or written gives status 1.
    return out ? 0 : 1;
}
