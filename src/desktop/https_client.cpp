/*
 * Makes one blocking GET by giving http_get two callbacks that record the status and collect the
 * body, then judges the result from what they recorded.
 */
#include "https_client.hpp"

#include <algorithm>

#include "https.hpp"

namespace kova::desktop {

CurlClient::CurlClient(CurlOptions options) : options_(std::move(options)) {}

Result<fw::Bytes> CurlClient::get(const std::string& url, uint64_t limit) const {
    fw::Bytes body;
    https::HttpOptions options;
    options.connect_timeout = options_.connect_timeout;
    options.low_speed_limit = options_.low_speed_limit;
    options.low_speed_time = options_.low_speed_time;
    options.trust_file = options_.test_trust_pem;
    options.decode_content = true;

    long failed_status = 0;
    bool cut = false;
    // The manifest's largest file is some 14 MB; a huge declared size must not reserve memory up front.
    body.reserve(static_cast<size_t>(std::min<uint64_t>(limit, 32u << 20)));
    https::HttpHandlers handlers;
    handlers.on_head = [&](long status, std::optional<uint64_t>) {
        // Returning false for a status of 400 or more refuses the response and keeps the status
        // for the message.
        if (status < 400) return true;
        failed_status = status;
        return false;
    };
    handlers.on_chunk = [&](const char* data, size_t size) {
        // This cannot wrap, as the body never grows past the limit. With limit 10, 8 bytes held
        // and a chunk of 5, 2 are taken and cut is set.
        uint64_t room = limit - body.size();
        size_t take = static_cast<size_t>(std::min<uint64_t>(size, room));
        body.insert(body.end(), data, data + take);
        cut = take < size;
        return !cut;  // nothing past the limit is read
    };
    https::HttpResponse res = https::http_get(url, "", options, handlers);
    // A cut is tested first because stopping the transfer early may leave res.ok false.
    if (cut || (res.ok && failed_status == 0)) return Result<fw::Bytes>(std::move(body));
    return fail(failed_status ? "the server answered " + std::to_string(failed_status) + " " + https::reason_phrase(failed_status)
                              : res.error);
}

}  // namespace kova::desktop
