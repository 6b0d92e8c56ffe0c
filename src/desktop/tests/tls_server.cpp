/*
 * Answers HTTPS requests on a loopback port from a table of canned replies, with one thread per
 * connection. The constructor binds the port and then starts the accept loop; each accepted socket
 * goes to serve, which reads one request head, counts its path, looks up the route and writes one
 * reply before closing. mu_ guards the routes, the counters, the stop flag and the list of
 * connection threads. Shutdown raises the flag, wakes the accept loop and waiting replies, then
 * joins the acceptor before the connections.
 */
#include "tls_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace kova::desktop::test {

namespace {

// The certificate is both subject and issuer in the context because it signs itself. X509_add_ext
// stores a copy, so the extension made here is freed here.
void add_ext(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
// back. The caller owns the returned descriptor.
int bind_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

// SSL_write takes an int length, so data goes out in pieces of at most 16384 bytes: 40000 bytes
// become 16384, 16384 and 7232. Empty data succeeds without a write.
bool write_all(SSL* ssl, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<size_t>(data.size() - done, 1 << 14)));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TestCert::TestCert() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) throw std::runtime_error("cannot make a test key");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    std::random_device rd;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(rd() & 0x7fffffff));
    // Starting a minute in the past keeps the certificate valid for a client whose clock lags
    // slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kova test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    add_ext(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    // The "hash" value is computed from the public key, so the key must be set before this.
    add_ext(cert, NID_subject_key_identifier, "hash");
    add_ext(cert, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("cannot sign the test certificate");
}

TestCert::~TestCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
}

void TestCert::write_pem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || !PEM_write_X509(f, cert)) throw std::runtime_error("cannot write " + path.string());
    std::fclose(f);
}

TlsServer::TlsServer(const TestCert& cert) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer
    ctx_ = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so the TestCert may be
    // destroyed before the server.
    if (!ctx_ || SSL_CTX_use_certificate(ctx_, cert.cert) != 1 || SSL_CTX_use_PrivateKey(ctx_, cert.key) != 1)
        throw std::runtime_error("cannot set up the test TLS context");
    listen_fd_ = bind_loopback(port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, since the loop reads the listening socket and the pipe at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

TlsServer::~TlsServer() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    (void)!::write(wake_[1], "x", 1);
    // Once the acceptor has ended, connections_ can no longer grow and is walked without mu_.
    // Holding the lock here would deadlock with serve, which takes it too.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    SSL_CTX_free(ctx_);
}

void TlsServer::route(const std::string& path, Route answer) {
    std::lock_guard<std::mutex> lock(mu_);
    routes_[path] = std::move(answer);
}

// Counts requests for the exact request target, including any query text and paths that have no
// route.
int TlsServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

int TlsServer::total_hits() const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& [path, count] : hits_) n += count;
    return n;
}

void TlsServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake byte is not read, and a stop wins over a connection that is ready at the same
        // moment.
        if (fds[1].revents) return;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void TlsServer::serve(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    std::string request;
    if (SSL_accept(ssl) == 1) {
        char buf[4096];
        // A failed handshake skips this loop and leaves the request empty, so no path is counted.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
    }
    // "GET /a HTTP/1.1" gives sp1 = 3 and sp2 = 6, hence "/a". With no space, sp1 + 1 wraps to 0
    // and the second search fails as well.
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) {
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        Route answer;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++hits_[path];
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                // Copied so that the delay and the writes run without the lock, while route may
                // replace the entry.
                answer = it->second;
                known = true;
            }
        }
        if (!known) {
            answer = ok("not here");
            answer.status = 404;
        }
        std::unique_lock<std::mutex> lock(mu_);
        stop_cv_.wait_for(lock, answer.delay, [this] { return stopping_; });
        lock.unlock();
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                           std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& h : answer.headers) head += h + "\r\n";
        head += "\r\n";
        if (answer.stall) {
            // Content-Length still announces the whole body: for "abcdef" it says 6 but only "abc"
            // is sent, so the client keeps waiting.
            if (write_all(ssl, head + answer.body.substr(0, answer.body.size() / 2))) {
                lock.lock();
                stop_cv_.wait(lock, [this] { return stopping_; });
            }
        } else if (write_all(ssl, head + answer.body)) {
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ::close(fd);
}

// Nothing calls accept: the kernel completes TCP connections from the listen backlog, and the
// client's handshake bytes get no reply.
SilentListener::SilentListener() { fd_ = bind_loopback(port_); }
SilentListener::~SilentListener() { ::close(fd_); }

}  // namespace kova::desktop::test
