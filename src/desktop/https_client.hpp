#pragma once
// One blocking GET over HTTPS. The fetcher depends on the interface so that its tests can count requests.
#include <chrono>
#include <cstdint>
#include <string>

#include "assets.hpp"
#include "kova/result.hpp"

namespace kova::desktop {

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // The decoded body, read until it ends or `limit` bytes are in hand; reaching the limit is not a
    // failure. A failure carries the client's description.
    virtual Result<fw::Bytes> get(const std::string& url, uint64_t limit) const = 0;
};

struct CurlOptions {
    std::chrono::milliseconds connect_timeout{20000};  // TCP and TLS handshake
    // A transfer slower than low_speed_limit bytes/s for low_speed_time is given up, so that a stalled
    // server frees the worker and the digest's lock.
    std::chrono::seconds low_speed_time{30};
    long low_speed_limit = 512;
    // Tests only: a PEM file of trust anchors used instead of the system store. Verification itself is
    // never switched off.
    std::string test_trust_pem;
};

// libcurl: https only (redirects too, at most ten), peer and host verified, 4xx/5xx a failure, every
// encoding libcurl knows accepted and undone, proxy from the environment.
class CurlClient final : public HttpClient {
public:
    explicit CurlClient(CurlOptions options = {});
    Result<fw::Bytes> get(const std::string& url, uint64_t limit) const override;

private:
    CurlOptions options_;
};

}  // namespace kova::desktop
