/*
 * Builds perfect hash maps from key lists and looks keys up through find_entry, so the generator's
 * map and the lookup code are tested against each other. A key in the list must come back as its
 * own entry, and a key outside it must give null, however close its spelling. Building twice from
 * equal keys must give equal maps.
 */
#include <gtest/gtest.h>

#include "asset_table/table_data.hpp"
#include "perfect_hash.hpp"

using namespace kova::assetgen;
using kova::assets::StoredEntry;
using kova::assets::TableData;

namespace {

struct Built {
    std::vector<std::string> keys;
    PerfectHash map;
    std::vector<StoredEntry> entries;
    TableData table() const { return TableData{{}, entries, map.slots, map.displacements, map.seed, {}, {}}; }
};

Built build(std::vector<std::string> keys) {
    Built b{std::move(keys), {}, {}};
    b.map = build_perfect_hash(b.keys);
    // The offset is the key's index, not a position in a blob, so a lookup shows which key it
    // landed on: "/a" is keys[2] and must return offset 2.
    for (size_t i = 0; i < b.keys.size(); ++i) b.entries.push_back({b.keys[i], i, 0});
    return b;
}

}  // namespace

TEST(PerfectHash, EveryKeyFindsItselfAndNearMissesFindNothing) {
    std::vector<std::string> keys = {"/index.html", "/writer.html", "/a", "/b", "/app-bridge.js", "/v/72f2c8a142/kit/i18n/en.json"};
    // These 1500 keys share a long prefix and suffix and differ only in the number, from 0 to
    // 11870581, so the hash has to tell them apart by a few digits.
    for (int i = 0; i < 1500; ++i) keys.push_back("/v/90211331e7/editors/md/studio/app/chunks/chunk-" + std::to_string(i * 7919) + ".js");
    Built b = build(keys);
    TableData table = b.table();
    for (size_t i = 0; i < keys.size(); ++i) {
        const StoredEntry* e = kova::assets::find_entry(table, keys[i]);
        ASSERT_NE(e, nullptr) << keys[i];
        EXPECT_EQ(e->offset, i) << keys[i];
    }
    for (const char* miss : {"/Index.html", "index.html", "/index.htm", "/index.html/", "", "/", "/writer.HTML", "/ab"})
        EXPECT_EQ(kova::assets::find_entry(table, miss), nullptr) << miss;
    // The explicit length keeps the zero byte in the view. Without it the text would end at "/a",
    // which is a stored key and would be found.
    EXPECT_EQ(kova::assets::find_entry(table, std::string_view("/a\0", 3)), nullptr);

    // The same keys give the same map.
    Built again = build(keys);
    EXPECT_EQ(again.map.seed, b.map.seed);
    EXPECT_EQ(again.map.slots, b.map.slots);
    EXPECT_EQ(again.map.displacements, b.map.displacements);
}

TEST(PerfectHash, SmallAndEmptyKeySets) {
    // Size 0 checks that a map built from no keys still answers a lookup, with null.
    for (size_t n : {0, 1, 2, 3}) {
        std::vector<std::string> keys;
        for (size_t i = 0; i < n; ++i) keys.push_back("/k" + std::to_string(i));
        Built b = build(keys);
        TableData table = b.table();
        for (const auto& k : keys) EXPECT_NE(kova::assets::find_entry(table, k), nullptr) << n << k;
        EXPECT_EQ(kova::assets::find_entry(table, "/index.html"), nullptr) << n;
    }
}
