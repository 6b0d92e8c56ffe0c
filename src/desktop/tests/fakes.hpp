/*
 * Lets tests drive asset lookups and downloads without a network or the user's own data folder.
 * Tests write contents as strings, and small helpers turn them into byte buffers and digests. The
 * client keeps its request log and its hold switch under one mutex and condition variable, so a
 * test can stop a request midway, wait until it has arrived, and then let it go.
 */
#pragma once
// An embedded table in memory that counts lookups, an HTTP client that serves canned answers and
// records every URL, and a scratch folder.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "https_client.hpp"
#include "remote_digest.hpp"

namespace kova::desktop::test {

inline fw::Bytes bytes_of(const std::string& s) { return fw::Bytes(s.begin(), s.end()); }
inline std::string text_of(const fw::Bytes& b) { return std::string(b.begin(), b.end()); }
inline std::string digest_of(const std::string& s) { return sha256_hex(bytes_of(s)); }

struct TableAssets final : fw::AssetProvider {
    std::map<std::string, std::string> files;
    // Mutable because get() is const, atomic because lookups may come from several threads. A
    // lookup counts even when the table has no manifest.
    mutable std::atomic<int> manifest_reads{0};
    std::optional<fw::Bytes> get(std::string_view key) const override {
        if (key == "/kova-remote.json") ++manifest_reads;
        auto it = files.find(std::string(key));
        if (it == files.end()) return std::nullopt;
        return bytes_of(it->second);
    }
    void iter(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const override {
        for (const auto& [k, v] : files) fn(k, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
    }
    // The source text carries the key, so a test can tell that the call reached this table with
    // its key unchanged.
    std::vector<fw::HashSource> page_csp_sources(std::string_view key) const override {
        return {{fw::HashSource::Kind::Script, "'sha256-" + std::string(key) + "'"}};
    }
};

struct FakeClient final : HttpClient {
    struct Answer {
        bool ok = true;
        std::string body;
        std::string error;
    };
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::map<std::string, std::vector<Answer>> answers;  // by URL, used in turn; the last one repeats
    mutable std::vector<std::string> requested;
    bool held = false;  // while true, every request waits

    kova::Result<fw::Bytes> get(const std::string& url, uint64_t limit) const override {
        std::unique_lock<std::mutex> lock(mu);
        // Logged before the wait, so wait_for_requests() also sees a request that is still held.
        requested.push_back(url);
        cv.notify_all();
        cv.wait(lock, [&] { return !held; });
        auto it = answers.find(url);
        if (it == answers.end() || it->second.empty()) return kova::fail("The requested URL returned error: 404");
        // This request is already in the log, hence the minus one: with two answers, requests 1, 2
        // and 3 take indexes 0, 1 and 1.
        size_t turn = std::count(requested.begin(), requested.end(), url) - 1;
        const Answer& a = it->second[std::min(turn, it->second.size() - 1)];
        if (!a.ok) return kova::fail(a.error);
        std::string body = a.body.substr(0, limit);
        return bytes_of(body);
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(mu);
        return requested.size();
    }
    void hold(bool on) {
        {
            // The inner block frees the mutex before the notify, so woken threads can take it at
            // once.
            std::lock_guard<std::mutex> lock(mu);
            held = on;
        }
        cv.notify_all();
    }
    void wait_for_requests(size_t n) const {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return requested.size() >= n; });
    }
};

class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("kova-desktop-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        // Gives the owner full rights again, since remove_all cannot empty a folder it may not
        // write to. The error code keeps the destructor from throwing.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace kova::desktop::test
