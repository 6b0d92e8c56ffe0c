/*
 * Checks the identity a window shows to the desktop: its picture, its class and the four shell
 * properties used for relaunching and grouping. The first tests cover the plain functions that
 * turn a product name into texts, paths and pictures; the later ones run create_doc_window and
 * apply_window_identity against a recording shell. That recorder is shared by the whole process,
 * so Host resets it on construction, and a test resets it again when it wants to count just its
 * own writes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "doc_window.hpp"
#include "host.hpp"
#include "identity.hpp"

using namespace kova;
using namespace kova::docwin;
using kova::docwin::test::Host;
using shell::WindowProperty;

// Names match exactly, so "Writer", "PDF" and "writer " with a trailing blank are no products.
// Such names are not an error: they get the Suite identity. "suite" itself also answers false to
// is_product, so that answer alone does not tell it from an unknown name.
TEST(Identity, ProductsAndTheirIdentities) {
    struct Case {
        const char* text;
        bool product;
        const char* app_id;
        const char* name;
    } cases[] = {
        {"writer", true, "com.veltrima.suite.writer", "KOVA Writer"},
        {"spread", true, "com.veltrima.suite.spread", "KOVA Spread"},
        {"present", true, "com.veltrima.suite.present", "KOVA Present"},
        {"pdf", true, "com.veltrima.suite.pdf", "KOVA PDF"},
        {"suite", false, "com.veltrima.suite", "KOVA Suite"},
        {"Writer", false, "com.veltrima.suite", "KOVA Suite"},
        {"PDF", false, "com.veltrima.suite", "KOVA Suite"},
        {"hwp", false, "com.veltrima.suite", "KOVA Suite"},
        {"", false, "com.veltrima.suite", "KOVA Suite"},
        {"writer ", false, "com.veltrima.suite", "KOVA Suite"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_product(c.text), c.product) << c.text;
        EXPECT_EQ(product_identity(c.text).app_id, c.app_id) << c.text;
        EXPECT_EQ(product_identity(c.text).display_name, c.name) << c.text;
    }
}

TEST(Identity, IconPathsAndRelaunchTexts) {
    struct Path {
        const char* exe;
        const char* icon;
    } paths[] = {
        {"/opt/kova/kova-suite", "/opt/kova/icons/products/pdf.ico"},
        {"/opt/KOVA Suite/kova-suite", "/opt/KOVA Suite/icons/products/pdf.ico"},
        {"kova-suite", "icons/products/pdf.ico"},
        {"/kova-suite", "/icons/products/pdf.ico"},
        {"", "./icons/products/pdf.ico"},
    };
    // The last part of the program path is replaced by icons/ and the given name. A bare program
    // name gives a relative path, a program in the root keeps its single slash, and an empty path
    // gives one that starts with "./".
    for (const auto& p : paths) EXPECT_EQ(icon_path_beside(p.exe, "products/pdf.ico"), p.icon) << p.exe;

    const std::string exe = "/opt/KOVA Suite/kova-suite";
    // The program path is quoted because it may hold blanks, as this one does; without quotes the
    // command would break at "KOVA". The icon text takes the path unquoted and ends in ",0", the
    // index of the icon within the file.
    EXPECT_EQ(relaunch_command(exe, "writer"), "\"/opt/KOVA Suite/kova-suite\" --app writer");
    EXPECT_EQ(relaunch_icon(exe, "writer"), "/opt/KOVA Suite/icons/products/writer.ico,0");
    // For the Suite and for unknown names no --app is added, and the icon is taken from the
    // program file itself, not from the products folder.
    for (const char* suite : {"suite", "hwp", "Writer"}) {
        EXPECT_EQ(relaunch_command(exe, suite), "\"/opt/KOVA Suite/kova-suite\"") << suite;
        EXPECT_EQ(relaunch_icon(exe, suite), "/opt/KOVA Suite/kova-suite,0") << suite;
    }
    EXPECT_EQ(product_icon_path("products/spread.ico"), icon_path_beside(shell::current_exe_path(), "products/spread.ico"));
}

TEST(Identity, PicturesAreCompiledInAndIconsLieBesideTheProgram) {
    for (const char* product : {"writer", "spread", "present", "pdf", "suite"}) {
        auto picture = decode_png(product_picture(product));
        ASSERT_TRUE(picture) << product;
        // The Suite picture is twice as wide and high as those of the products. The window tests
        // below rely on this: they tell the pictures apart by a width of 512 or 256.
        uint32_t side = std::string(product) == "suite" ? 512 : 256;
        EXPECT_EQ(picture->width, side) << product;
        EXPECT_EQ(picture->height, side) << product;
        EXPECT_EQ(picture->pixels.size(), size_t(side) * side * 4);
        EXPECT_EQ(picture->pixels[3], 0) << product;                          // transparent corner
        // Four bytes per pixel, with alpha as the fourth. For side 256 the pixel is 256 * 256 / 2
        // + 128 = 32896, which is row 128, column 128, and its alpha lies at byte 32896 * 4 + 3 =
        // 131587.
        EXPECT_EQ(picture->pixels[(size_t(side) * side / 2 + side / 2) * 4 + 3], 255) << product;  // opaque middle
    }
    // Compares addresses, not contents: an unknown name gets the very same bytes as "suite", not a
    // copy.
    EXPECT_EQ(product_picture("hwp").data(), product_picture("suite").data());
    EXPECT_NE(product_picture("writer").data(), product_picture("pdf").data());
    // Forty bytes hold the PNG signature and header but no complete picture, so the decoder has to
    // answer with nothing instead of a partly filled picture.
    EXPECT_FALSE(decode_png(std::span<const uint8_t>(product_picture("writer").data(), 40)));

    for (const char* product : {"writer", "spread", "present", "pdf"}) {
        std::ifstream in(std::string(KOVA_ICONS_DIR) + "/products/" + product + ".ico", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An icon file with one picture has 6 bytes of header and 16 of directory entry, so the
        // picture starts at byte 22. Its 8-byte signature ends at byte 30, and the file must go on
        // beyond that. This check also stops the test when the file could not be opened.
        ASSERT_GT(bytes.size(), 30u) << product;
        // The length is given explicitly because the text starts with a zero byte, which would
        // otherwise end it at once. The bytes say type 1, an icon, and a count of one picture.
        EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\1\0", 6)) << product;
        EXPECT_EQ(bytes.substr(22, 8), "\x89PNG\r\n\x1a\n") << product;
    }
}

namespace {
// Keeps the order in which the properties were written, and repeated writes too. The lookup
// through recorded::window gives just a value by key, which is not enough to check a sequence.
std::vector<std::pair<WindowProperty, std::string>> writes_of(const std::string& label) {
    std::vector<std::pair<WindowProperty, std::string>> out;
    for (const auto& w : shell::recorded::writes())
        if (w.window == label) out.emplace_back(w.key, w.value);
    return out;
}
}  // namespace

// The list is compared as a whole, so a changed order or an extra write fails it. AppUserModelId
// comes last, after the relaunch properties that go with it, and one commit covers the four. No
// store may be left open afterwards.
TEST(Identity, AWindowGetsPictureClassAndTheFourPropertiesInOrder) {
    Host h;
    const std::string exe = shell::current_exe_path();
    ASSERT_TRUE(create_doc_window(*h.f.app, "writer", {}, true, std::nullopt).created.ok());
    EXPECT_EQ(writes_of("main"), (std::vector<std::pair<WindowProperty, std::string>>{
                                     {WindowProperty::RelaunchCommand, "\"" + exe + "\" --app writer"},
                                     {WindowProperty::RelaunchDisplayName, "KOVA Writer"},
                                     {WindowProperty::RelaunchIcon, icon_path_beside(exe, "products/writer.ico") + ",0"},
                                     {WindowProperty::AppUserModelId, "com.veltrima.suite.writer"},
                                 }));
    EXPECT_EQ(shell::recorded::commits("main"), 1u);
    EXPECT_EQ(shell::recorded::open_stores(), 0u);
    auto w = h.f.fake->window("main");
    EXPECT_EQ(w->options.app_id, "com.veltrima.suite.writer");  // born with its class
    EXPECT_EQ(w->app_id, "com.veltrima.suite.writer");
    EXPECT_EQ(w->icon.width, 256u);
    EXPECT_EQ(w->icon.pixels, decode_png(product_picture("writer"))->pixels);

    // The Suite window, and a later change of product.
    ASSERT_TRUE(create_doc_window(*h.f.app, "PDF", {}, false, std::nullopt).created.ok());
    // "PDF" in capitals is no product, so this window has the Suite identity: a command without
    // --app and the program's own icon.
    EXPECT_EQ(shell::recorded::window("doc-1")[WindowProperty::RelaunchCommand], "\"" + exe + "\"");
    EXPECT_EQ(shell::recorded::window("doc-1")[WindowProperty::RelaunchIcon], exe + ",0");
    EXPECT_EQ(shell::recorded::window("doc-1")[WindowProperty::AppUserModelId], "com.veltrima.suite");
    EXPECT_EQ(h.f.fake->window("doc-1")->icon.width, 512u);
    // Applying another product to a living window must replace the whole identity, so properties,
    // class and picture are all checked again. A picture width falling from 512 to 256 shows the
    // change from Suite to product.
    apply_window_identity(*h.f.app, "doc-1", "spread");
    auto props = shell::recorded::window("doc-1");
    EXPECT_EQ(props[WindowProperty::RelaunchCommand], "\"" + exe + "\" --app spread");
    EXPECT_EQ(props[WindowProperty::RelaunchDisplayName], "KOVA Spread");
    EXPECT_EQ(props[WindowProperty::AppUserModelId], "com.veltrima.suite.spread");
    EXPECT_EQ(h.f.fake->window("doc-1")->app_id, "com.veltrima.suite.spread");
    EXPECT_EQ(h.f.fake->window("doc-1")->icon.width, 256u);
}

// The first refusal ends the sequence, prints one line and still closes the store. The number of
// writes shows where it stopped: 0 when the store is refused, 2 when the icon follows command and
// name, 3 when only the identity is missing, and 4 when just the commit fails.
TEST(Identity, ShellRefusalsStopTheSequenceWithOneLine) {
    struct Case {
        const char* what;
        std::function<void()> arm;
        size_t written;
        bool line;
    } cases[] = {
        {"store refused", [] { shell::recorded::fail_store(true); }, 0, true},
        {"icon property refused", [] { shell::recorded::fail_property(WindowProperty::RelaunchIcon); }, 2, true},
        {"identity refused", [] { shell::recorded::fail_property(WindowProperty::AppUserModelId); }, 3, true},
        {"commit refused", [] { shell::recorded::fail_commit(true); }, 4, true},
        {"nothing refused", [] {}, 4, false},
    };
    for (const auto& c : cases) {
        Host h;
        ASSERT_TRUE(create_doc_window(*h.f.app, std::nullopt, {}, false, std::nullopt).created.ok());
        // Creation has already written its own properties for main, and they must not be counted.
        // The refusal is armed after this because reset also clears armed refusals, which the last
        // case, expecting none, relies on.
        shell::recorded::reset();
        c.arm();
        testing::internal::CaptureStderr();
        apply_window_identity(*h.f.app, "main", "pdf");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(writes_of("main").size(), c.written) << c.what;
        EXPECT_EQ(err, c.line ? "[kova-app] 창 아이덴티티: Access is denied. (0x80070005)\n" : "") << c.what;
        EXPECT_EQ(shell::recorded::open_stores(), 0u) << c.what;
        auto w = h.f.fake->window("main");
        EXPECT_EQ(w->icon.width, 256u) << c.what;  // the picture does not depend on the shell
        // The window starts with the Suite class and changes to the product's once the four
        // properties are written. A refused commit therefore still changes it, while an earlier
        // refusal leaves the old class in place.
        EXPECT_EQ(w->app_id, c.written == 4 ? "com.veltrima.suite.pdf" : "com.veltrima.suite") << c.what;
        // A window that is gone gets no properties and no line.
        shell::recorded::reset();
        testing::internal::CaptureStderr();
        // No window doc-5 was ever made here, so the call has to return quietly, without writing a
        // property or printing a line.
        apply_window_identity(*h.f.app, "doc-5", "pdf");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_TRUE(writes_of("doc-5").empty()) << c.what;
    }
}
