// Decoding speed of AssetTable::get against libbrotli's own decoder on the same stream.
//   kova_asset_table_bench [compare|get|brotli] [--rounds N] [--stream FILE]
// compare (the default) times both in one process, alternating, and prints the medians and their ratio;
// get and brotli each run one side alone, for timing whole processes against each other. Without
// --stream the largest stored stream of the embedded table is used; FILE is any brotli stream, e.g. one
// made with `brotli -q 11 -w 22`.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asset_table/asset_table.hpp"
#include "asset_table/embedded_assets.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
    std::string key;
    std::vector<uint8_t> stream;
    size_t plain_size = 0;
};

// A one-entry table over the stream, so that get runs exactly as it does for the embedded table.
struct OneEntryTable {
    explicit OneEntryTable(const Subject& s) : entry{s.key, 0, s.stream.size(), false, 0, 0} {
        data.blob = s.stream;
        data.entries = std::span<const kova::assets::StoredEntry>(&entry, 1);
        // One bucket and one slot: every key hashes to slot 0, which holds the entry.
        data.slots = std::span<const uint32_t>(&slot, 1);
        data.displacements = std::span<const uint32_t>(&displacement, 1);
    }
    kova::assets::StoredEntry entry;
    uint32_t slot = 1, displacement = 0;
    kova::assets::TableData data;
};

uint64_t run_get(const kova::AssetTable& table, const std::string& key) {
    auto bytes = table.get(key);
    if (!bytes) {
        std::fprintf(stderr, "get failed\n");
        std::exit(1);
    }
    return bytes->size() + (*bytes)[bytes->size() / 2];
}

uint64_t run_brotli(const Subject& s) {
    // The decoder's best case: the caller already knows the decompressed size.
    std::unique_ptr<uint8_t[]> out(new uint8_t[s.plain_size]);
    size_t size = s.plain_size;
    if (BrotliDecoderDecompress(s.stream.size(), s.stream.data(), &size, out.get()) != BROTLI_DECODER_RESULT_SUCCESS) {
        std::fprintf(stderr, "libbrotli failed\n");
        std::exit(1);
    }
    return size + out[size / 2];
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = "compare", stream_file;
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--stream" && i + 1 < argc) stream_file = argv[++i];
        else if (arg == "compare" || arg == "get" || arg == "brotli") mode = arg;
        else {
            std::fprintf(stderr, "usage: %s [compare|get|brotli] [--rounds N] [--stream FILE]\n", argv[0]);
            return 2;
        }
    }

    Subject subject;
    auto embedded = kova::embedded_assets();
    if (stream_file.empty()) {
        embedded->iter([&](std::string_view key, std::span<const uint8_t> stored) {
            if (stored.size() > subject.stream.size()) {
                subject.key = std::string(key);
                subject.stream.assign(stored.begin(), stored.end());
            }
        });
    } else {
        std::ifstream in(stream_file, std::ios::binary);
        subject.key = "/bench.bin";
        subject.stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (subject.stream.empty()) {
        std::fprintf(stderr, "no stream to decode\n");
        return 1;
    }
    OneEntryTable one(subject);
    kova::AssetTable table(one.data);
    auto first = table.get(subject.key);
    if (!first) {
        std::fprintf(stderr, "the stream does not decode\n");
        return 1;
    }
    subject.plain_size = first->size();

    uint64_t sink = 0;
    if (mode == "get") {
        for (int r = 0; r < rounds; ++r) sink += run_get(table, subject.key);
    } else if (mode == "brotli") {
        for (int r = 0; r < rounds; ++r) sink += run_brotli(subject);
    } else {
        std::vector<double> get_s, brotli_s;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = Clock::now();
            sink += run_get(table, subject.key);
            auto t1 = Clock::now();
            sink += run_brotli(subject);
            auto t2 = Clock::now();
            get_s.push_back(seconds(t1 - t0));
            brotli_s.push_back(seconds(t2 - t1));
        }
        double g = median(get_s), b = median(brotli_s);
        double mb = static_cast<double>(subject.plain_size) / 1e6;
        std::printf("%s: %zu bytes stored, %zu decompressed, %d rounds\n", subject.key.c_str(), subject.stream.size(),
                    subject.plain_size, rounds);
        std::printf("get            median %8.2f ms  %8.1f MB/s\n", g * 1e3, mb / g);
        std::printf("libbrotli      median %8.2f ms  %8.1f MB/s\n", b * 1e3, mb / b);
        std::printf("speed of get / libbrotli: %.3f\n", b / g);
    }
    std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(sink & 1));
    return 0;
}
