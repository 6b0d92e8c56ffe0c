/*
 * Feeds JSON texts to the manifest parser and checks three outcomes: the whole document is
 * refused, a single file entry is dropped, or the values come through as written. The texts go in
 * directly from memory, so no asset table is involved.
 */
#include <gtest/gtest.h>

#include <map>

#include "remote_manifest.hpp"

using namespace kova::desktop;

namespace {

const std::string kDigest = std::string(64, 'a');

std::optional<RemoteManifest> parse(const std::string& text) {
    // The span only views the text, which outlives the parse.
    return parse_remote_manifest(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A manifest with the given `files` body and valid site and build.
std::string with_files(const std::string& files) {
    // The argument goes in unquoted, so a test can pass any JSON value, or broken text, as the
    // file list.
    return R"({"site":"https://kova.example","build":"90211331e7","files":)" + files + "}";
}

}  // namespace

// Faults in the frame of the document cost all of it. The cases with a missing site or build still
// list a file, which shows that a usable list does not save them.
TEST(RemoteManifest, WholeDocumentsThatGiveNone) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "kova"},
        {"trailing text", with_files("{}") + " x"},
        {"two values", with_files("{}") + with_files("{}")},
        {"comment", "/* c */" + with_files("{}")},
        {"top-level array", "[" + with_files("{}") + "]"},
        {"top-level string", R"("files")"},
        {"top-level number", "7"},
        {"files missing", R"({"site":"https://s","build":"b"})"},
        {"files an array", R"({"site":"https://s","build":"b","files":[]})"},
        {"site missing", R"({"build":"b","files":{"a":{"size":1,"sha256":"x"}}})"},
        {"site null", R"({"site":null,"build":"b","files":{}})"},
        {"site a number", R"({"site":1,"build":"b","files":{}})"},
        {"build missing", R"({"site":"https://s","files":{"a":{"size":1,"sha256":"x"}}})"},
        {"build null", R"({"site":"https://s","build":null,"files":{}})"},
        {"build a number", R"({"site":"https://s","build":90211331,"files":{}})"},
        {"invalid UTF-8", "{\"site\":\"https://s\xff\",\"build\":\"b\",\"files\":{}}"},
        {"empty", ""},
    };
    for (const auto& [what, text] : cases) EXPECT_FALSE(parse(text).has_value()) << what;
}

// Puts one good and one bad entry in the same document and expects exactly the good one to remain.
// "3.0" and "1e3" are whole numbers by value but are read as floating point, and
// 18446744073709551616 is 2^64, one more than uint64_t can hold.
TEST(RemoteManifest, EachBadFileEntryCostsOnlyItself) {
    const std::string good = R"({"size":10,"sha256":")" + kDigest + R"("})";
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"negative size", R"({"size":-1,"sha256":"x"})"},
        {"minus zero", R"({"size":-0,"sha256":"x"})"},
        {"fraction", R"({"size":1.5,"sha256":"x"})"},
        {"integral fraction", R"({"size":3.0,"sha256":"x"})"},
        {"exponent", R"({"size":1e3,"sha256":"x"})"},
        {"size a string", R"({"size":"10","sha256":"x"})"},
        {"past 2^64-1", R"({"size":18446744073709551616,"sha256":"x"})"},
        {"size missing", R"({"sha256":"x"})"},
        {"sha256 missing", R"({"size":1})"},
        {"sha256 a number", R"({"size":1,"sha256":5})"},
        {"not an object", R"("editors/x")"},
        {"null", "null"},
    };
    for (const auto& [what, entry] : bad) {
        auto m = parse(with_files(R"({"a/good.woff2":)" + good + R"(,"b/bad":)" + entry + "}"));
        // Stops the test here, since the next lines would read an empty optional.
        ASSERT_TRUE(m.has_value()) << what;
        EXPECT_EQ(m->files.size(), 1u) << what;
        EXPECT_TRUE(m->files.count("a/good.woff2")) << what;
    }
}

// The parser does not judge what it can store: an empty build, a short upper-case digest and a
// size of 2^64-1 are all kept. Unknown members are ignored, and the order of size and sha256 does
// not matter.
TEST(RemoteManifest, AcceptedValuesAreKeptAsWritten) {
    auto m = parse(R"({"site":"https://kova.example///","build":"","extra":[1],"files":{
        "editors/pdf/ocr/core/x.wasm":{"size":18446744073709551615,"sha256":"ABCDEF","note":"ignored"},
        "editors/pdf/empty.json":{"size":0,"sha256":""},
        "Editors/Case.txt":{"sha256":")" + kDigest + R"(","size":7}}})");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->site, "https://kova.example");
    EXPECT_EQ(m->build, "");
    ASSERT_EQ(m->files.size(), 3u);
    EXPECT_EQ(m->files.at("editors/pdf/ocr/core/x.wasm").size, UINT64_MAX);
    EXPECT_EQ(m->files.at("editors/pdf/ocr/core/x.wasm").sha256, "ABCDEF");  // examined only when fetched
    EXPECT_EQ(m->files.at("editors/pdf/empty.json").size, 0u);
    EXPECT_EQ(m->files.at("Editors/Case.txt").size, 7u);

    // The site is nothing but a slash, so trimming has to stop at the empty string.
    auto slashes = parse(R"({"site":"/","build":"b","files":{}})");
    ASSERT_TRUE(slashes.has_value());
    EXPECT_EQ(slashes->site, "");
    EXPECT_TRUE(slashes->files.empty());
}
