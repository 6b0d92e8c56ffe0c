/*
 * Builds the map by trying seeds in turn until one lets every key have a slot of its own. try_seed
 * hashes the keys, spreads them over buckets and looks for a displacement per bucket that sends
 * all its keys to free slots. The hash, bucket and slot functions come from
 * asset_table/table_data.hpp, and a lookup must use the same ones to find a key.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#include "asset_table/table_data.hpp"

namespace kova::assetgen {

namespace {

constexpr uint32_t kMaxDisplacement = 1u << 20;

bool try_seed(const std::vector<std::string>& keys, uint64_t seed, PerfectHash& out) {
    size_t n = keys.size();
    // At most four keys per bucket on average, and about an eighth more slots than keys: 10 keys
    // give 3 buckets and 12 slots. No keys still give one of each.
    size_t bucket_count = std::max<size_t>(1, (n + 3) / 4);
    size_t slot_count = std::max<size_t>(1, n + n / 8 + 1);
    std::vector<uint64_t> hashes(n);
    std::unordered_set<uint64_t> seen;
    for (size_t i = 0; i < n; ++i) {
        hashes[i] = assets::key_hash(keys[i], seed);
        if (!seen.insert(hashes[i]).second) return false;  // two keys share the full hash: no displacement parts them
    }
    std::vector<std::vector<uint32_t>> buckets(bucket_count);
    for (size_t i = 0; i < n; ++i) buckets[assets::bucket_of(hashes[i], bucket_count)].push_back(static_cast<uint32_t>(i));
    std::vector<size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Full buckets go first, while many slots are free. The stable sort keeps equal buckets in
    // number order, so the result is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

    out.seed = seed;
    // Wipes what a failed seed may have left in out.
    out.displacements.assign(bucket_count, 0);
    out.slots.assign(slot_count, 0);
    std::vector<uint32_t> taken;
    for (size_t b : order) {
        const auto& members = buckets[b];
        if (members.empty()) break;
        bool placed = false;
        for (uint32_t d = 0; d < kMaxDisplacement && !placed; ++d) {
            taken.clear();
            placed = true;
            for (uint32_t k : members) {
                uint32_t s = assets::slot_of(hashes[k], d, slot_count);
                // Slots are filled only once the whole bucket fits, so its members must also be
                // checked against each other through taken.
                if (out.slots[s] != 0 || std::find(taken.begin(), taken.end(), s) != taken.end()) {
                    placed = false;
                    break;
                }
                taken.push_back(s);
            }
            if (placed) {
                out.displacements[b] = d;
                for (size_t j = 0; j < members.size(); ++j) out.slots[taken[j]] = members[j] + 1;
            }
        }
        if (!placed) return false;
    }
    return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
    PerfectHash out;
    for (uint64_t seed = 0; seed < 64; ++seed)
        if (try_seed(keys, seed, out)) return out;
    throw std::runtime_error("no perfect hash found for the asset keys");
}

}  // namespace kova::assetgen
