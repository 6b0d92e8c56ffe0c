#include "https_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kova::desktop {

namespace {

struct Sink {
    fw::Bytes* body;
    uint64_t limit;
    bool cut = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    uint64_t room = sink->limit - sink->body->size();
    size_t take = static_cast<size_t>(std::min<uint64_t>(n, room));
    sink->body->insert(sink->body->end(), data, data + take);
    if (take < n) {
        sink->cut = true;
        return 0;  // stops the transfer: nothing past the limit is read
    }
    return n;
}

}  // namespace

CurlClient::CurlClient(CurlOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult CurlClient::get(const std::string& url, uint64_t limit) const {
    HttpResult out;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        out.error = "cannot start an HTTP client";
        return out;
    }
    // The manifest's largest file is some 14 MB; a huge declared size must not reserve memory up front.
    out.body.reserve(static_cast<size_t>(std::min<uint64_t>(limit, 32u << 20)));
    Sink sink{&out.body, limit};
    char detail[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.test_trust_pem.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.test_trust_pem.c_str());
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "KOVA-Suite");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for resolver time-outs
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_limit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed_time.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.cut)) {
        out.ok = true;
        return out;
    }
    out.body.clear();
    out.error = detail[0] ? detail : curl_easy_strerror(rc);
    return out;
}

}  // namespace kova::desktop
