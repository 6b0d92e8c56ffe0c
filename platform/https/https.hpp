#pragma once
// One HTTPS GET (libcurl): https only (redirects too, at most ten), the peer and host verified against
// the system store or a given trust file, proxy from the environment, connect and low-speed time-outs so
// that a dead server cannot hold a worker for ever, the body handed over chunk by chunk.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kova::https {

struct HttpOptions {
    std::chrono::milliseconds connect_timeout{30000};
    long low_speed_limit = 64;                    // bytes per second ...
    std::chrono::seconds low_speed_time{60};      // ... for this long ends the transfer
    std::string trust_file;                       // PEM trust anchors; empty: the system store
    std::string user_agent = "KOVA-Suite";
    bool decode_content = false;                  // offer every encoding libcurl knows and undo it
};

struct HttpResponse {
    bool ok = false;           // a complete answer arrived (any status)
    long status = 0;
    std::string error;         // the client's text when !ok
};

// `on_head` sees the status and the declared length (a Content-Length of only digits) once the head is
// in; returning false stops the transfer without an error. `on_chunk` gets every piece of the body;
// returning false stops the transfer with `stop_reason` as the error.
struct HttpHandlers {
    std::function<bool(long status, std::optional<uint64_t> length)> on_head;
    std::function<bool(const char* data, size_t size)> on_chunk;
    std::string stop_reason;
};

// `accept`: the Accept header's value, or empty for none.
HttpResponse http_get(const std::string& url, const std::string& accept, const HttpOptions& options, HttpHandlers& handlers);

// The standard reason phrase of a status code ("Not Found"), or the empty text for one it does not know.
std::string reason_phrase(long status);

}  // namespace kova::https
