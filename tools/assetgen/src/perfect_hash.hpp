#pragma once
// A static perfect-hash map over the asset keys (hash and displace): a key's bucket gives a displacement,
// key and displacement give the one slot where that key can be.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::assetgen {

struct PerfectHash {
    uint64_t seed = 0;
    std::vector<uint32_t> displacements;  // per bucket
    std::vector<uint32_t> slots;          // key index + 1; 0 is an empty slot
};

// Keys must be distinct. Deterministic: the same keys give the same map.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace kova::assetgen
