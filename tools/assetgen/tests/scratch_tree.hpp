/*
 * Gives a test a randomly named folder under the system's temporary directory, filled through
 * write() and deleted with its contents when the object goes out of scope. noise() supplies bytes
 * for files that must not compress.
 */
#pragma once
// A temporary folder of files for one test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kova::assetgen::test {

class ScratchTree {
public:
    ScratchTree() {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("kova-assetgen-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root);
    }
    ~ScratchTree() { std::filesystem::remove_all(root); }

    // Makes missing parent folders, so nested names work directly, and replaces a file that
    // already exists. Binary mode keeps CR LF as given.
    void write(const std::string& rel, const std::string& bytes) const {
        auto path = root / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::filesystem::path path(const std::string& rel) const { return root / rel; }

    std::filesystem::path root;
};

// Bytes no compressor can shrink.
inline std::string noise(size_t n, unsigned seed = 7) {
    // With a fixed seed, equal arguments give equal bytes on each run.
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

}  // namespace kova::assetgen::test
