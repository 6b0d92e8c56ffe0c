#pragma once
// A loopback HTTPS server for tests: 127.0.0.1 only, a throw-away CA and server certificate made in
// memory (the leaf names IP 127.0.0.1 and no host name), canned answers per path (with a declared
// length, chunked, or ended by closing; delayed, stalled halfway, or held back by a gate the test
// opens), a hit counter per path and the Accept header each path was asked with.
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova::https::testing {

// A CA and a leaf for IP 127.0.0.1 that it signed, both valid for an hour.
struct TestCa {
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;
    void write_pem(const std::filesystem::path& path) const;  // the CA certificate only
    EVP_PKEY* ca_key = nullptr;
    X509* ca = nullptr;
    EVP_PKEY* leaf_key = nullptr;
    X509* leaf = nullptr;
};

enum class Framing { Length, Chunked, Close };

// Opened once by the test; answers waiting on it then send their body.
struct Gate {
    void open();
    bool wait(std::chrono::milliseconds limit);  // false after the limit or when the server stops
    std::mutex mu;
    std::condition_variable cv;
    bool opened = false;
};

struct Answer {
    Answer(int status = 200, std::string body = {}, Framing framing = Framing::Length, size_t piece = 0,
           std::chrono::milliseconds pause = {}, std::shared_ptr<Gate> gate = {})
        : status(status), body(std::move(body)), framing(framing), piece(piece), pause(pause), gate(std::move(gate)) {}
    int status;
    std::string body;
    Framing framing;
    size_t piece;                        // send the body in pieces of this size (0: at once)
    std::chrono::milliseconds pause;     // between pieces
    std::shared_ptr<Gate> gate;          // hold the body until opened
    std::vector<std::string> headers;    // extra header lines, e.g. "Location: …"
    std::chrono::milliseconds delay{0};  // before the head is sent
    bool stall = false;                  // sends the head and half the body, then nothing until the server stops
};

inline Answer ok(std::string body, std::chrono::milliseconds delay = {}) {
    Answer a(200, std::move(body));
    a.delay = delay;
    return a;
}
inline Answer redirect(int status, const std::string& location) {
    Answer a(status);
    a.headers = {"Location: " + location};
    return a;
}
inline Answer stalled(std::string body) {
    Answer a = ok(std::move(body));
    a.stall = true;
    return a;
}

class Server {
public:
    explicit Server(const TestCa& ca);
    ~Server();
    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void route(const std::string& path, Answer answer);
    int hits(const std::string& path) const;
    int total_hits() const;
    std::string last_accept(const std::string& path) const;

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
    std::map<std::string, Answer> routes_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::string> accept_;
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

}  // namespace kova::https::testing
