/*
 * Checks the asset table against the fixture files read from disk, so the expected bytes do not
 * come from the table itself. The tests cover whole-file reads, iteration over stored streams,
 * exact key matching, streams that must be refused, concurrent reads and the hash list for each
 * page. The damage test builds its own one-key table over writable copies; the others use the
 * generated table unchanged.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <thread>

#include "asset_table/asset_table.hpp"
#include "fixture_table.hpp"

using kova::AssetTable;
using kova::assets::StoredEntry;
using kova::assets::TableData;
using namespace kova::test;

TEST(AssetTable, GetGivesEveryFileAndIterGivesTheStoredStreams) {
    AssetTable table(kova::assets::generated::fixture());
    auto files = fixture_files();
    ASSERT_FALSE(files.empty());
    // A key that yields nothing becomes "<nothing>" in text(), so it shows up as a mismatch
    // instead of dereferencing an empty optional.
    for (const auto& [key, bytes] : files) EXPECT_EQ(text(table.get(key)), bytes) << key;

    std::vector<std::string> keys;
    std::map<std::string, std::span<const uint8_t>> stored;
    table.iter([&](std::string_view key, std::span<const uint8_t> s) {
        keys.emplace_back(key);
        // Keeping the spans after iter returns is fine because they view the table's blob, not a
        // temporary buffer.
        stored[std::string(key)] = s;
    });
    std::vector<std::string> expected;
    for (const auto& [key, bytes] : files) expected.push_back(key);  // std::map: ascending byte order
    EXPECT_EQ(keys, expected);
    for (const auto& [key, s] : stored) {
        // The compressed stream, not the file: libbrotli's own decoder turns it into the file.
        const std::string& file = files[key];
        // The spare 16 bytes keep the buffer non-empty even for an empty file. size goes in as the
        // capacity and comes back as the decoded length, which is why the comparison cuts out to
        // size.
        std::string out(file.size() + 16, '\0');
        size_t size = out.size();
        ASSERT_EQ(BrotliDecoderDecompress(s.size(), s.data(), &size, reinterpret_cast<uint8_t*>(out.data())), BROTLI_DECODER_RESULT_SUCCESS) << key;
        EXPECT_EQ(out.substr(0, size), file) << key;
        EXPECT_NE(std::string(s.begin(), s.end()), file) << key;
    }
    // Equal files: one stream for both keys.
    EXPECT_EQ(stored["/notices/pdf/fonts-kr.txt"].data(), stored["/v/90211331e7/editors/pdf/licenses/fonts-kr.txt"].data());
    EXPECT_EQ(stored["/v/90211331e7/editors/legacy/worker.js"].data(), stored["/v/90211331e7/editors/writer/worker.js"].data());
    // A font that grows when compressed still comes back exactly.
    const std::string font = "/v/90211331e7/editors/md/studio/app/katex/fonts/KaTeX_Main-Regular.woff2";
    EXPECT_GT(stored[font].size(), files[font].size());
}

TEST(AssetTable, LookupIsExact) {
    AssetTable table(kova::assets::generated::fixture());
    ASSERT_TRUE(table.get("/writer.html"));
    // The table folds no case, trims no slashes or spaces and adds no ".html"; each near miss must
    // give nothing. Such leniency belongs to the page server, which tries its candidate keys on
    // top of this exact lookup.
    for (const char* key : {"/Writer.html", "writer.html", "/writer", "/writer.html/", "//writer.html", "/writer.html ",
                            "/notices/%ED%95%9C.txt", "/notices\\pdf\\fonts-kr.txt", "/v/90211331e7/editors/md/studio", "", "/"})
        EXPECT_FALSE(table.get(key)) << key;
    // Non-ASCII names are matched as raw UTF-8 bytes, here two characters of three bytes each.
    EXPECT_TRUE(table.get("/notices/\xED\x95\x9C\xEA\xB8\x80.txt"));
}

TEST(AssetTable, DamagedStreamGivesNothing) {
    const TableData& real = kova::assets::generated::fixture();
    const std::string key = "/index.html";
    const StoredEntry* entry = kova::assets::find_entry(real, key);
    ASSERT_NE(entry, nullptr);
    std::vector<uint8_t> stream(real.blob.begin() + static_cast<ptrdiff_t>(entry->offset),
                                real.blob.begin() + static_cast<ptrdiff_t>(entry->offset + entry->length));
    // The undamaged copy must decode first, so that a refusal below can be put down to the damage.
    ASSERT_TRUE(kova::decode_stream(stream));

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>& blob, StoredEntry& e)> damage;
    } cases[] = {
        {"cut by one byte", [](auto&, auto& e) { e.length -= 1; }},
        {"cut in half", [](auto&, auto& e) { e.length /= 2; }},
        {"stray byte after the end", [](auto& blob, auto& e) { blob.push_back(0); e.length += 1; }},
        {"no window a decoder accepts", [](auto& blob, auto&) { blob[0] = 0x11; }},
        {"reaches past the blob", [](auto&, auto& e) { e.offset = 1; }},
        {"empty", [](auto&, auto& e) { e.length = 0; }},
    };
    for (const auto& c : cases) {
        // A table of one key whose stream lives in a writable copy.
        std::vector<uint8_t> blob = stream;
        std::vector<StoredEntry> entries = {*entry};
        // The copied blob holds just this stream, so it begins at 0. The "reaches past the blob"
        // case then sets the offset to 1 with the length unchanged, ending one byte too far, and
        // get refuses it before decoding.
        entries[0].offset = 0;
        c.damage(blob, entries[0]);
        // The slot count, seed and displacements stay those of the real table, so the key still
        // hashes to the same slot. A different count would change the modulus and the lookup could
        // miss, passing the test without reaching the damaged stream.
        std::vector<uint32_t> slots(real.slots.size(), 0);
        TableData one = real;
        // The views are taken only after the damage is done, because push_back may move the
        // vector's storage. The vectors must also outlive the table, which holds views and not
        // copies.
        one.blob = blob;
        one.entries = entries;
        // Slots store the entry index plus one, so the 1 written here points at entries[0]; the
        // remaining slots stay 0, meaning empty.
        for (size_t s = 0; s < real.slots.size(); ++s)
            if (real.slots[s] && real.entries[real.slots[s] - 1].key == key) slots[s] = 1;
        one.slots = slots;
        AssetTable damaged(one);
        EXPECT_FALSE(damaged.get(key)) << c.name;
    }
}

TEST(AssetTable, ConcurrentGetsEachGetTheirOwnBytes) {
    AssetTable table(kova::assets::generated::fixture());
    auto files = fixture_files();
    // Threads count mismatches in an atomic and the single expectation runs after every join, when
    // the total is final.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (const auto& [key, bytes] : files)
                    if (text(table.get(key)) != bytes) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(AssetTable, PageSourcesAreAllScriptHashesThenThePagesOwn) {
    AssetTable table(kova::assets::generated::fixture());
    const TableData& data = table.data();
    auto texts = [&](std::string_view key) {
        std::vector<std::string> out;
        for (const auto& s : table.page_csp_sources(key)) {
            EXPECT_EQ(s.kind, kova::fw::HashSource::Kind::Script);
            out.push_back(s.text);
        }
        return out;
    };
    std::vector<std::string> scripts(data.script_hashes.begin(), data.script_hashes.end());
    // One per ".js" file, ascending, the two equal workers side by side.
    size_t js = 0;
    // Each comparison adds 1 or 0, so js ends up as the number of ".js" files, with equal files
    // counted separately.
    for (const auto& [key, bytes] : fixture_files()) js += key.ends_with(".js");
    ASSERT_EQ(scripts.size(), js);
    EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end()));
    // Two equal workers give the same hash twice, and in a sorted list duplicates are neighbours;
    // finding a pair shows that the table does not merge them.
    EXPECT_EQ(std::adjacent_find(scripts.begin(), scripts.end()) != scripts.end(), true);

    auto with = [&](std::vector<std::string> own) {
        auto all = scripts;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    struct Case {
        std::string key;
        std::vector<std::string> sources;
    } cases[] = {
        {"/index.html", with({kIndexOwn})},
        {"/writer.html", with({kWriterOwn})},
        {kStudio, scripts},
        {"/app-bridge.js", scripts},
        {"/missing.html", scripts},
        {"/Index.html", scripts},
    };
    // Keys that are not found, and scripts that are not pages, still get the shared script hashes;
    // only a page with inline hashes gets more.
    for (const auto& c : cases) EXPECT_EQ(texts(c.key), c.sources) << c.key;
}
