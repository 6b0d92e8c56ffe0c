#include "rig.hpp"

#include "minisign.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace kova::updater::rig {

namespace {

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    std::random_device rd;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(rd() & 0x7fffffff));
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
    if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) throw std::runtime_error("cannot sign a test certificate");
    return cert;
}

bool write_all(SSL* ssl, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<size_t>(data.size() - done, 1 << 14)));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string hex(size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return buf;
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

void Gate::open() {
    {
        std::lock_guard lock(mu);
        opened = true;
    }
    cv.notify_all();
}

bool Gate::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [this] { return opened; });
}

Server::Server(const TestCa& ca) {
    ::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate(ctx_, ca.leaf) != 1 || SSL_CTX_use_PrivateKey(ctx_, ca.leaf_key) != 1)
        throw std::runtime_error("cannot set up the test TLS context");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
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
    for (auto& g : gates) g->open();
    (void)!::write(wake_[1], "x", 1);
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

int Server::hits(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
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
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
    }
    size_t sp1 = request.find(' '), sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 != std::string::npos) {
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string accept;
        if (size_t at = request.find("\r\nAccept: "); at != std::string::npos)
            accept = request.substr(at + 10, request.find("\r\n", at + 10) - at - 10);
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
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " Whatever\r\nConnection: close\r\n";
        if (a.framing == Framing::Length && a.status != 204 && a.status != 304)
            head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (a.framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
        head += "\r\n";
        bool ok = write_all(ssl, head);
        if (ok && a.gate) ok = a.gate->wait(std::chrono::seconds(20));
        size_t piece = a.piece ? a.piece : std::max<size_t>(a.body.size(), 1);
        for (size_t at = 0; ok && at < a.body.size(); at += piece) {
            std::string part = a.body.substr(at, piece);
            if (a.framing == Framing::Chunked) part = hex(part.size()) + "\r\n" + part + "\r\n";
            ok = write_all(ssl, part);
            if (a.pause.count()) std::this_thread::sleep_for(a.pause);
        }
        if (ok && a.framing == Framing::Chunked) ok = write_all(ssl, "0\r\n\r\n");
        if (ok) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
}

SigningKey::SigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id, sizeof id);
}

std::string SigningKey::public_key_b64() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id), 8);
    raw.append(reinterpret_cast<const char*>(pk), 32);
    std::string file = "untrusted comment: minisign public key\n" + base64_encode(as_bytes(raw)) + "\n";
    return base64_encode(as_bytes(file));
}

std::string SigningKey::sign(std::span<const uint8_t> bytes, bool prehashed, const std::string& trusted_comment) const {
    uint8_t sig[64];
    if (prehashed) {
        uint8_t hash[64];
        crypto_generichash(hash, sizeof hash, bytes.data(), bytes.size(), nullptr, 0);
        crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
    } else {
        crypto_sign_detached(sig, nullptr, bytes.data(), bytes.size(), sk);
    }
    std::string raw = prehashed ? "ED" : "Ed";
    raw.append(reinterpret_cast<const char*>(id), 8);
    raw.append(reinterpret_cast<const char*>(sig), 64);
    std::string global(reinterpret_cast<const char*>(sig), 64);
    global += trusted_comment;
    uint8_t gsig[64];
    crypto_sign_detached(gsig, nullptr, reinterpret_cast<const uint8_t*>(global.data()), global.size(), sk);
    std::string file = "untrusted comment: signature from minisign secret key\n" + base64_encode(as_bytes(raw)) +
                       "\ntrusted comment: " + trusted_comment + "\n" +
                       base64_encode(std::span<const uint8_t>(gsig, 64)) + "\n";
    return base64_encode(as_bytes(file));
}

std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace kova::updater::rig
