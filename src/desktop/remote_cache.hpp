#pragma once
// The received-files folder: one verified download per digest, kept as <sha256>; a kept file is served
// when its length matches and its content has matched the digest once in this run.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "https_client.hpp"
#include "remote_manifest.hpp"

namespace kova::desktop {

class RemoteCache {
public:
    explicit RemoteCache(std::unique_ptr<HttpClient> client);

    // The first folder given stays for the life of the cache.
    void set_folder(std::filesystem::path folder);
    std::optional<std::filesystem::path> folder() const;

    // Blocking; safe from any number of threads. Requests for one digest are served one after another,
    // so the second finds the first one's file.
    // Exactly entry.size bytes, or why not.
    Result<fw::Bytes> fetch(const RemoteManifest& manifest, const std::string& rel, const RemoteFile& entry);

private:
    std::shared_ptr<std::mutex> digest_lock(const std::string& sha256);
    std::optional<fw::Bytes> cached_copy(const std::filesystem::path& path, const RemoteFile& entry);
    void mark_verified(const std::string& sha256);

    std::unique_ptr<HttpClient> client_;
    std::once_flag folder_once_;
    std::atomic<bool> folder_set_{false};
    std::filesystem::path folder_;
    std::mutex locks_mu_;
    std::map<std::string, std::shared_ptr<std::mutex>> locks_;  // grows by one per digest asked for
    std::mutex verified_mu_;
    std::set<std::string> verified_;  // digests whose kept file matched in this run
};

// "{site}/v/{build}/{rel}" with build and rel percent-encoded where a URL path needs it.
std::string remote_url(const RemoteManifest& manifest, const std::string& rel);

}  // namespace kova::desktop
