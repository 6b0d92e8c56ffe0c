#pragma once
// A loopback HTTPS server for tests: 127.0.0.1 only, a throw-away self-signed certificate made in
// memory, canned answers by path and a hit counter per path.
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova::desktop::test {

// A P-256 key and a certificate for IP 127.0.0.1 (and no host name), valid for an hour.
struct TestCert {
    TestCert();
    ~TestCert();
    TestCert(const TestCert&) = delete;
    TestCert& operator=(const TestCert&) = delete;
    void write_pem(const std::filesystem::path& path) const;  // the certificate, as a trust anchor
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;      // extra header lines, e.g. "Location: …"
    std::chrono::milliseconds delay{0};    // before the answer is sent
    bool stall = false;                    // sends the head and half the body, then nothing until stop
};

inline Route ok(std::string body, std::chrono::milliseconds delay = {}) {
    Route r;
    r.body = std::move(body);
    r.delay = delay;
    return r;
}
inline Route redirect(int status, const std::string& location) {
    Route r;
    r.status = status;
    r.headers = {"Location: " + location};
    return r;
}
inline Route stalled(std::string body) {
    Route r = ok(std::move(body));
    r.stall = true;
    return r;
}

class TlsServer {
public:
    explicit TlsServer(const TestCert& cert);
    ~TlsServer();
    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void route(const std::string& path, Route answer);
    int hits(const std::string& path) const;
    int total_hits() const;

private:
    void accept_loop();
    void serve(int fd);

    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mu_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// Accepts TCP connections and never says a word: a TLS handshake with it never ends.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace kova::desktop::test
