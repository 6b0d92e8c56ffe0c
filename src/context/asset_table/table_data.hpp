#pragma once
// The shape of a generated asset table, shared by the generator (which writes it as C++ constants) and
// the table at run time (which reads it). Changing anything here changes both sides together.
#include <cstdint>
#include <span>
#include <string_view>

namespace kova::assets {

struct StoredEntry {
    std::string_view key;  // "/" + path relative to the served tree
    uint64_t offset = 0;   // of its brotli stream in the blob; equal files share one stream
    uint64_t length = 0;   // stored length
    bool is_page = false;  // the key has a list of its own inline-script hashes (possibly empty)
    uint32_t page_first = 0;  // into TableData::page_sources
    uint32_t page_count = 0;
};

struct TableData {
    std::span<const uint8_t> blob;
    std::span<const StoredEntry> entries;         // the table's iteration order (keys ascending)
    std::span<const uint32_t> slots;              // perfect-hash slot -> entry index + 1; 0 is empty
    std::span<const uint32_t> displacements;      // one per bucket
    uint64_t seed = 0;
    std::span<const std::string_view> script_hashes;  // every script asset's source, ascending
    std::span<const std::string_view> page_sources;   // the pages' lists, back to back
};

inline uint64_t mix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Hashes the whole key, eight bytes at a time, independent of the machine's byte order.
inline uint64_t key_hash(std::string_view key, uint64_t seed) {
    uint64_t h = mix64(seed ^ (key.size() * 0x9E3779B97F4A7C15ULL));
    size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b) w = (w << 8) | static_cast<uint8_t>(key[i + b]);
        h = mix64(h ^ w) + 0x632BE59BD9B4E019ULL;
    }
    uint64_t tail = 0;
    for (size_t b = key.size(); b > i; --b) tail = (tail << 8) | static_cast<uint8_t>(key[b - 1]);
    return mix64(h ^ tail ^ (uint64_t{0xA5} << 56));
}

inline uint32_t bucket_of(uint64_t hash, size_t buckets) { return static_cast<uint32_t>((hash >> 32) % buckets); }

inline uint32_t slot_of(uint64_t hash, uint32_t displacement, size_t slots) {
    return static_cast<uint32_t>(mix64(hash + (displacement + 1) * 0x9E3779B97F4A7C15ULL) % slots);
}

// The single candidate slot for the key, then a byte-for-byte comparison of the whole key.
inline const StoredEntry* find_entry(const TableData& table, std::string_view key) {
    if (table.slots.empty() || table.displacements.empty()) return nullptr;
    uint64_t h = key_hash(key, table.seed);
    uint32_t d = table.displacements[bucket_of(h, table.displacements.size())];
    uint32_t index = table.slots[slot_of(h, d, table.slots.size())];
    if (index == 0 || index > table.entries.size()) return nullptr;
    const StoredEntry& entry = table.entries[index - 1];
    return entry.key == key ? &entry : nullptr;
}

}  // namespace kova::assets
