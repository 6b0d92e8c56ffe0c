/*
 * Runs build_table on small trees and checks the model it returns: sorted keys, streams shared by
 * equal files, and Brotli data that decodes back to the original bytes. The cache test runs three
 * builds in a row over one tree and one cache folder, so each step relies on what the previous
 * build stored. The last test covers file names that must stop the build.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fstream>

#include "scratch_tree.hpp"
#include "table_model.hpp"

using namespace kova::assetgen;
using kova::assetgen::test::noise;
using kova::assetgen::test::ScratchTree;

namespace {

// libbrotli's own one-shot decoder, independent of the generator's check.
std::optional<std::string> decode(const Bytes& stream, size_t expected_size) {
    // One byte more than expected, so a result that is one too long decodes and then compares
    // unequal, and an empty file still has a buffer. Longer results do not fit and give nullopt.
    std::string out(expected_size + 1, '\0');
    // Passed in as the buffer's capacity; the decoder overwrites it with the decoded length.
    size_t size = out.size();
    if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    out.resize(size);
    return out;
}

// keys and stream_of run in parallel: a key's position in the first selects its stream number in
// the second.
size_t stream_index(const TableModel& m, const std::string& key) {
    auto it = std::find(m.keys.begin(), m.keys.end(), key);
    EXPECT_NE(it, m.keys.end()) << key;
    return m.stream_of[it - m.keys.begin()];
}

CompressOptions quick(const std::filesystem::path& cache = {}) {
    CompressOptions o;
    o.quality = 5;
    o.jobs = 3;
    o.cache_dir = cache;
    return o;
}

}  // namespace

TEST(TableModel, EveryFileIsOneKeyAndEqualFilesShareOneStream) {
    ScratchTree tree;
    const std::map<std::string, std::string> files = {
        {"index.html", "<!doctype html><title>home</title>"},
        {"notices/fonts-kr.txt", "SIL Open Font License\n"},
        {"v/1/editors/pdf/licenses/fonts-kr.txt", "SIL Open Font License\n"},
        {"v/1/kit/theme.js", "window.KovaTheme = {};\n"},
        {"fonts/KaTeX.woff2", noise(3000)},
        {"empty.txt", ""},
        {"big.json", std::string(200000, 'a')},
        {"\xED\x95\x9C.txt", "korean name"},
    };
    for (const auto& [rel, bytes] : files) tree.write(rel, bytes);

    TableModel m = build_table(tree.root, quick());

    std::vector<std::string> expected_keys;
    for (const auto& [rel, bytes] : files) expected_keys.push_back("/" + rel);
    // std::string compares characters as unsigned bytes, so the Korean name, starting with 0xED,
    // sorts after the ASCII ones.
    std::sort(expected_keys.begin(), expected_keys.end());
    EXPECT_EQ(m.keys, expected_keys);
    // Eight files give seven streams, because the two licence texts are equal.
    EXPECT_EQ(m.streams.size(), files.size() - 1);
    EXPECT_EQ(stream_index(m, "/notices/fonts-kr.txt"), stream_index(m, "/v/1/editors/pdf/licenses/fonts-kr.txt"));

    uint64_t plain = 0;
    for (const auto& [rel, bytes] : files) {
        plain += bytes.size();
        const Bytes& stream = m.streams[stream_index(m, "/" + rel)];
        // Every stream declares a 22-bit window: bit 0 set, then 5 in the next three bits (17 + 5).
        ASSERT_FALSE(stream.empty()) << rel;
        // The low four bits of 0x0B are 1011: the lowest is 1 and the upper three, 101, are 5.
        EXPECT_EQ(stream[0] & 0x0F, 0x0B) << rel;
        EXPECT_EQ(stream_window_bits(stream), 22) << rel;
        EXPECT_EQ(decode(stream, bytes.size()), bytes) << rel;
    }
    // Counts files, not streams: the shared 22-byte licence text is added twice.
    EXPECT_EQ(m.plain_bytes, plain);
    // Compressed even when it grows.
    EXPECT_GT(m.streams[stream_index(m, "/fonts/KaTeX.woff2")].size(), 3000u);
}

TEST(TableModel, CacheSkipsUnchangedContentAndRepairsDamage) {
    ScratchTree tree, cache;
    tree.write("a.js", "let a = 1;\n");
    tree.write("b.css", "body { color: red }\n");
    tree.write("c.bin", noise(500));

    TableModel first = build_table(tree.root, quick(cache.root));
    EXPECT_EQ(first.stats.fresh, 3u);
    EXPECT_EQ(first.stats.cached, 0u);

    TableModel again = build_table(tree.root, quick(cache.root));
    EXPECT_EQ(again.stats.fresh, 0u);
    EXPECT_EQ(again.stats.cached, 3u);
    EXPECT_EQ(again.streams, first.streams);

    // One changed file, one damaged cache entry: both made afresh, the old content's entry dropped.
    tree.write("a.js", "let a = 2;\n");
    // The folder name follows the settings: quality 5 from quick() and the 22-bit window.
    auto dir = cache.root / "q5-w22";
    std::vector<std::filesystem::path> entries;
    // Listed after a.js changed but before the next build, so these are still the three entries of
    // the earlier content.
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 3u);
    std::string css_digest;
    for (const auto& p : entries) {
        std::ifstream in(p, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), {});
        Bytes stream(s.begin(), s.end());
        // A cache file holds the bare stream, so decoding shows which entry belongs to b.css. The
        // 500 bytes of c.bin overflow the 101-byte buffer and yield nullopt, which simply does not
        // match.
        if (decode(stream, 100) == std::optional<std::string>("body { color: red }\n")) css_digest = p.filename().string();
    }
    ASSERT_FALSE(css_digest.empty());
    // Cuts the entry to 4 bytes but keeps its name, so the next build finds a file for b.css whose
    // content is unusable.
    std::filesystem::resize_file(dir / css_digest, 4);

    TableModel third = build_table(tree.root, quick(cache.root));
    // The two fresh streams are a.js, whose content is new, and b.css, whose entry was cut; c.bin
    // is the one taken from the cache.
    EXPECT_EQ(third.stats.fresh, 2u);
    EXPECT_EQ(third.stats.cached, 1u);
    EXPECT_EQ(decode(third.streams[stream_index(third, "/b.css")], 100), "body { color: red }\n");
    size_t left = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++left;
    // Keeping the entry for the old a.js would leave four.
    EXPECT_EQ(left, 3u);
}

TEST(TableModel, NamesNoRequestCanReachStopTheBuild) {
    ScratchTree tree;
    tree.write("a\\b.js", "x");
    EXPECT_THROW(build_table(tree.root, quick()), std::runtime_error);
    // A separate tree, so the backslash name cannot cause this throw as well. In UTF-8 the byte
    // 0xE9 must be followed by two continuation bytes, and here a dot follows.
    ScratchTree latin1;
    latin1.write("caf\xE9.txt", "x");
    EXPECT_THROW(build_table(latin1.root, quick()), std::runtime_error);
}
