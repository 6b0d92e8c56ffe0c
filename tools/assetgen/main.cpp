// kova-assetgen: makes the embedded asset table from the served front-end tree.
//   kova-assetgen --tree DIR --out DIR --name IDENT [--cache DIR] [--quality Q] [--jobs N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/emit.hpp"
#include "src/table_model.hpp"

// Turns the command line into a tree folder, an output folder, a table name and compression
// options, then builds the whole table in memory with build_table and hands it to emit_table.
// Emitting starts only after the build has returned, so a tree that is refused leaves the output
// folder alone. Exit status 2 means bad arguments, 1 a failure while building or writing, and 0
// success, which also prints one summary line.
int main(int argc, char** argv) {
    using namespace kova::assetgen;
    std::string tree, out, name;
    CompressOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances i past the value it returns: with --tree at i = 1 it returns argv[2], and the
        // loop goes on at 3.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument("missing value after " + arg);
            return argv[++i];
        };
        try {
            if (arg == "--tree") tree = value();
            else if (arg == "--out") out = value();
            else if (arg == "--name") name = value();
            else if (arg == "--cache") options.cache_dir = value();
            else if (arg == "--quality") options.quality = std::stoi(value());
            else if (arg == "--jobs") options.jobs = static_cast<unsigned>(std::stoul(value()));
            else throw std::invalid_argument("unknown argument " + arg);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kova-assetgen: %s\n", e.what());
            return 2;
        }
    }
    if (tree.empty() || out.empty() || name.empty()) {
        std::fprintf(stderr, "usage: %s --tree DIR --out DIR --name IDENT [--cache DIR] [--quality Q] [--jobs N]\n", argv[0]);
        return 2;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        TableModel model = build_table(tree, options);
        EmitResult written = emit_table(model, out, name);
        // Counts each stream once, while plain_bytes counts every key, so files with equal content
        // widen the gap between the two.
        uint64_t stored = 0;
        for (const auto& s : model.streams) stored += s.size();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("kova-assetgen: %zu keys, %zu streams (%zu compressed, %zu from the cache), %llu bytes stored for %llu, "
                    "%zu script hashes, %zu pages; %s%s in %.1f s\n",
                    model.keys.size(), model.streams.size(), model.stats.fresh, model.stats.cached,
                    static_cast<unsigned long long>(stored), static_cast<unsigned long long>(model.plain_bytes),
                    model.script_hashes.size(), model.page_hashes.size(), written.blob_written ? "blob written" : "blob unchanged",
                    written.index_written ? ", index written" : ", index unchanged", seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kova-assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
