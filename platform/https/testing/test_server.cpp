#include "test_server.hpp"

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

namespace kova::https::testing {

namespace {

// The context carries both certificates because "hash" is computed from the subject's public key
// and "keyid" is read from the issuer. X509_add_ext stores a copy, so the extension made here is
// freed here.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With no issuer the certificate is self-signed and becomes the CA; otherwise it is a server leaf.
// The CA has to exist first, since the leaf's authority key identifier is taken from the CA's
// subject key identifier.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key) {
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means v3, which extensions need.
    X509_set_version(cert, 2);
    std::random_device rd;
    // The mask keeps the serial number from being negative.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(rd() & 0x7fffffff));
    // Starts a minute in the past, so a small clock difference does not make the certificate "not
    // yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    add_ext(cert, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert, signer, NID_authority_key_identifier, "keyid:always");
        add_ext(cert, signer, NID_key_usage, "critical,digitalSignature");
        add_ext(cert, signer, NID_ext_key_usage, "serverAuth");
        add_ext(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) throw std::runtime_error("cannot sign a test certificate");
    return cert;
}

// SSL_write takes an int length, so large data goes out in steps of at most 16384 bytes. Empty
// data succeeds without a call.
bool write_all(SSL* ssl, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<size_t>(data.size() - done, 1 << 14)));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The port is left at zero, so the kernel picks a free one; getsockname then reads it back for the
// caller, who owns the returned socket.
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

std::string hex(size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return buf;
}

// The head, then the body in its framing, pieces and pauses, after the gate (if any) opens.
void send_body(SSL* ssl, const std::string& head, const Answer& a) {
    bool ok = write_all(ssl, head);
    if (ok && a.gate) ok = a.gate->wait(std::chrono::seconds(20));
    // A body of 10 bytes with piece 4 goes out as 4, 4 and 2 bytes; with piece 0 it is one piece.
    size_t piece = a.piece ? a.piece : std::max<size_t>(a.body.size(), 1);
    for (size_t at = 0; ok && at < a.body.size(); at += piece) {
        std::string part = a.body.substr(at, piece);
        // A chunk's size line is in hex: a piece of 255 bytes is sent as "ff", a line end, the
        // data and a line end.
        if (a.framing == Framing::Chunked) part = hex(part.size()) + "\r\n" + part + "\r\n";
        ok = write_all(ssl, part);
        if (a.pause.count()) std::this_thread::sleep_for(a.pause);
    }
    if (ok && a.framing == Framing::Chunked) ok = write_all(ssl, "0\r\n\r\n");
    // The close notice tells the client that the stream ended on purpose, which is what marks the
    // end of a body sent with Close framing. It is left out after a failed write or a gate that
    // did not open in time.
    if (ok) SSL_shutdown(ssl);
}

}  // namespace

TestCa::TestCa() {
    ca_key = EVP_EC_gen("P-256");
    leaf_key = EVP_EC_gen("P-256");
    if (!ca_key || !leaf_key) throw std::runtime_error("cannot make test keys");
    ca = make_cert(ca_key, "kova throw-away test CA", nullptr, nullptr);
    leaf = make_cert(leaf_key, "127.0.0.1", ca, ca_key);
}

TestCa::~TestCa() {
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(leaf_key);
    EVP_PKEY_free(ca_key);
}

void TestCa::write_pem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || !PEM_write_X509(f, ca)) throw std::runtime_error("cannot write " + path.string());
    std::fclose(f);
}

// The flag changes under the lock, so a waiter cannot check it and then miss the notification.
void Gate::open() {
    {
        std::lock_guard lock(mu);
        opened = true;
    }
    cv.notify_all();
}

// Returns at once if the gate is already open. The server's destructor opens the gates of its
// routes, and a wait ended that way returns true too.
bool Gate::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [this] { return opened; });
}

Server::Server(const TestCa& ca) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate(ctx_, ca.leaf) != 1 || SSL_CTX_use_PrivateKey(ctx_, ca.leaf_key) != 1)
        throw std::runtime_error("cannot set up the test TLS context");
    listen_fd_ = bind_loopback(port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, because the loop uses the socket, the pipe and the TLS context right away.
    acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() {
    std::vector<std::shared_ptr<Gate>> gates;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        for (auto& [path, a] : routes_)
            if (a.gate) gates.push_back(a.gate);
    }
    stop_cv_.notify_all();
    // Opened after mu_ is released; connection threads held at a gate can then finish and be
    // joined.
    for (auto& g : gates) g->open();
    (void)!::write(wake_[1], "x", 1);
    // The acceptor must be gone before connections_ is walked, as it is the thread that adds to
    // it.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    SSL_CTX_free(ctx_);
}

void Server::route(const std::string& path, Answer answer) {
    std::lock_guard lock(mu_);
    routes_[path] = std::move(answer);
}

// Paths without a route are counted as well, although they are answered with 404.
int Server::hits(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

int Server::total_hits() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& [path, count] : hits_) n += count;
    return n;
}

std::string Server::last_accept(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = accept_.find(path);
    return it == accept_.end() ? std::string() : it->second;
}

void Server::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe is looked at before the listener, so a pending connection does not delay
        // the stop.
        if (fds[1].revents) return;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mu_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void Server::serve(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    std::string request;
    if (SSL_accept(ssl) == 1) {
        char buf[4096];
        // Reads up to the blank line that ends the head, and gives up once 65536 bytes have come
        // without one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
    }
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4.
    size_t sp1 = request.find(' '), sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 != std::string::npos) {
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string accept;
        if (size_t at = request.find("\r\nAccept: "); at != std::string::npos)
            accept = request.substr(at + 10, request.find("\r\n", at + 10) - at - 10);
        // The answer is copied under the lock, so a later route() call does not change one that is
        // being sent.
        Answer a;
        {
            std::lock_guard lock(mu_);
            ++hits_[path];
            accept_[path] = accept;
            auto it = routes_.find(path);
            if (it != routes_.end()) a = it->second;
            else {
                a = Answer{};
                a.status = 404;
                a.body = "not here";
            }
        }
        std::unique_lock lock(mu_);
        // Sleeps for the delay with the mutex released, and wakes early when the server stops.
        stop_cv_.wait_for(lock, a.delay, [this] { return stopping_; });
        lock.unlock();
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " Whatever\r\nConnection: close\r\n";
        // Statuses 204 and 304 have no body, so no length is declared for them.
        if (a.framing == Framing::Length && a.status != 204 && a.status != 304)
            head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (a.framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
        for (const auto& h : a.headers) head += h + "\r\n";
        head += "\r\n";
        if (a.stall) {
            // The head declares the full length but half the body follows, rounded down: 4 of 9
            // bytes. The client is left waiting for the rest.
            if (write_all(ssl, head + a.body.substr(0, a.body.size() / 2))) {
                lock.lock();
                stop_cv_.wait(lock, [this] { return stopping_; });
            }
        } else {
            send_body(ssl, head, a);
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so it is closed separately.
    SSL_free(ssl);
    ::close(fd);
}

// Nothing here calls accept: the kernel completes the TCP connection from the listen queue, and
// the client's handshake gets no reply.
SilentListener::SilentListener() { fd_ = bind_loopback(port_); }
SilentListener::~SilentListener() { ::close(fd_); }

}  // namespace kova::https::testing
