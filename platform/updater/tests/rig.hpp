#pragma once
// A loopback HTTPS update server for tests: 127.0.0.1 only, a throw-away CA and server certificate made
// in memory, canned answers per path (with a declared length, chunked, or ended by closing), a gate that
// holds an answer's body back until the test opens it, and a hit counter per path. Plus throw-away
// minisign keys.
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kova::updater::rig {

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
};

class Server {
public:
    explicit Server(const TestCa& ca);
    ~Server();
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void route(const std::string& path, Answer answer);
    int hits(const std::string& path) const;
    std::string last_accept(const std::string& path) const;

private:
    void accept_loop();
    void serve(int fd);

    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mu_;
    bool stopping_ = false;
    std::map<std::string, Answer> routes_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::string> accept_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// A minisign key pair.
struct SigningKey {
    SigningKey();
    std::string public_key_b64() const;  // Base64 of the public-key file, as the updater settings hold it
    // Base64 of a signature file over the bytes; `prehashed` signs their BLAKE2b-512 hash.
    std::string sign(std::span<const uint8_t> bytes, bool prehashed = true, const std::string& trusted_comment = "timestamp:1") const;
    uint8_t id[8];
    uint8_t pk[32];
    uint8_t sk[64];
};

std::span<const uint8_t> as_bytes(const std::string& s);

}  // namespace kova::updater::rig
