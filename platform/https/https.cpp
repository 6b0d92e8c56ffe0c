/*
 * Makes one blocking HTTPS GET with libcurl and streams the answer to the caller's handlers. A
 * Transfer on http_get's stack ties the callbacks together: on_header notes the length, on_data
 * announces the head once and then passes on each piece of the body. The handlers run on the
 * calling thread, inside curl_easy_perform. A handler that returns false ends the transfer, and
 * http_get then uses the Transfer's flags to tell that stop from a network failure.
 */
#include "https.hpp"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>

namespace kova::https {

namespace {

// Valid for a single http_get call; `handlers` and `curl` are borrowed from it.
struct Transfer {
    HttpHandlers* handlers;
    CURL* curl;
    bool head_seen = false;
    bool stopped = false;    // a handler asked to stop
    bool quiet_stop = false; // ... without an error
    std::optional<uint64_t> length;
};

// Accepts plain decimal digits only, so a sign, a space or an empty text gives no value.
std::optional<uint64_t> digits(std::string_view s) {
    if (s.empty() || s.size() > 20) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = uint64_t(c - '0');
        // Tests for overflow before multiplying. With v = 1844674407370955161, a next digit of 5
        // just reaches UINT64_MAX and passes; for 6 the bound drops to 1844674407370955160 and the
        // number is refused.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// curl hands over one header line at a time, not null-terminated and with its line end still on.
// Any return value other than the full size would abort the transfer, so lines of no interest
// return `n` too.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        t->length.reset();  // a new head (after a redirect or an interim answer)
        return n;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        // Header names are case-insensitive, and HTTP/2 sends them in lower case.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // A malformed value leaves the length unknown instead of failing the request.
        if (name == "content-length") t->length = digits(value);
    }
    return n;
}

// The head of the final answer is complete once its first body byte (or its end) arrives.
bool head(Transfer* t) {
    if (t->head_seen) return true;
    // Set before the handler is called, so on_head runs at most once per transfer.
    t->head_seen = true;
    if (!t->handlers->on_head) return true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!t->handlers->on_head(status, t->length)) {
        // Refusing at the head counts as a wanted end: http_get reports success without a body.
        t->stopped = t->quiet_stop = true;
        return false;
    }
    return true;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Returning fewer bytes than were offered makes curl abort with a write error; http_get
    // recognises it by `stopped`.
    if (!head(t)) return 0;
    if (t->handlers->on_chunk && !t->handlers->on_chunk(data, n)) {
        t->stopped = true;
        return 0;
    }
    return n;
}

}  // namespace

HttpResponse http_get(const std::string& url, const std::string& accept, const HttpOptions& options, HttpHandlers& handlers) {
    static std::once_flag once;
    // The global set-up must happen once before the first handle, even when several threads make
    // their first request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpResponse out;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        out.error = "cannot start an HTTP client";
        return out;
    }
    CURL* c = curl.get();
    Transfer t{&handlers, c, false, false, false, std::nullopt};
    std::string accept_line = "Accept: " + accept;
    // curl keeps a pointer to this list and does not copy it, so the list has to live until the
    // transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        accept.empty() ? nullptr : curl_slist_append(nullptr, accept_line.c_str()), curl_slist_free_all);
    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // The limit holds for redirects as well: one that leads to plain http fails the transfer.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.trust_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.trust_file.c_str());
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // With decoding on, on_chunk gets decoded bytes while the length given to on_head is still the
    // header's, so the two need not add up.
    if (options.decode_content) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for resolver time-outs
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    // No limit is set on the total time: a long download may go on as long as it does not stay
    // below this rate for low_speed_time.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_limit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    CURLcode rc = curl_easy_perform(c);
    // Read before the result is examined, so a failed request still carries the status if one
    // arrived; otherwise it is 0.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    if (rc == CURLE_OK) {
        head(&t);  // an answer without a body still shows its head
        out.ok = true;
        return out;
    }
    // The curl error here only reflects our own callback's refusal. A stop at the head is a
    // success, one from on_chunk fails with the caller's stop_reason.
    if (t.stopped) {
        out.ok = t.quiet_stop;
        if (!t.quiet_stop) out.error = handlers.stop_reason;
        return out;
    }
    // The buffer holds the more specific message; when curl left it empty, the general text for
    // the code is used.
    out.error = detail[0] ? detail : curl_easy_strerror(rc);
    return out;
}

std::string reason_phrase(long status) {
    static const std::map<long, const char*> kPhrases = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {206, "Partial Content"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {413, "Payload Too Large"}, {416, "Range Not Satisfiable"}, {429, "Too Many Requests"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    auto it = kPhrases.find(status);
    // A status not in the table, such as 418, gives an empty string.
    return it == kPhrases.end() ? std::string() : it->second;
}

}  // namespace kova::https
