/*
 * Settles which of several processes is the one instance, and carries a later process's message to
 * it. acquire() encodes the message, picks a private folder and tries to connect; when nobody
 * answers it takes a file lock, tries again and only then binds the socket. From there a Listener
 * thread polls the socket and a wake pipe, takes clients one at a time, and answers with a receipt
 * before passing the message on. mu_ guards the receiver and the queue used until start() supplies
 * one.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

namespace kova::single_instance {

namespace {

using Json = nlohmann::json;

constexpr char kReceipt = 'k';
constexpr int kHandOverSeconds = 5;  // a later start waits this long for the receipt
constexpr int kReadSeconds = 2;      // the listener gives one client this long per read

std::string os_error(int code) { return std::system_category().message(code); }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Uses lstat, so a symlink counts as a link and is refused even when its target would pass. Mode
// 0750 & 077 leaves 050 and is refused; 0700 leaves 0.
bool private_dir(const std::string& dir, std::string* why) {
    struct stat st {};
    auto fail = [&](const std::string& text) {
        if (why) *why = dir + ": " + text;
        return false;
    };
    if (::lstat(dir.c_str(), &st) != 0) return fail(os_error(errno));
    if (!S_ISDIR(st.st_mode)) return fail("not a folder");
    if (st.st_uid != ::geteuid()) return fail("belongs to another user");
    if (st.st_mode & 077) return fail("open to other users");
    return true;
}

// Refuses a path that would leave no room for the closing NUL, which comes from the zeroed struct.
// acquire() probes the path once, so the later callers can ignore the result.
bool fill_address(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return false;
    path.copy(addr.sun_path, path.size());
    return true;
}

bool same_user(int fd, std::string* why) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        if (why) *why = "peer credentials: " + os_error(errno);
        return false;
    }
    if (cred.uid != ::geteuid()) {
        if (why) *why = "the other end runs as another user";
        return false;
    }
    return true;
}

// The limit applies to each send or receive call, not to a whole message. An expired one makes the
// call return -1, which send_all and recv_all report as failure.
void set_timeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        // May accept only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
        // an error instead of SIGPIPE.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool recv_all(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Four bytes of length, most significant first, then the JSON text.
std::string frame(const std::string& body) {
    std::string out(4, '\0');
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
    return out + body;
}

enum class HandOver { Done, NoInstance, Failed };

HandOver hand_over(const std::string& path, const std::string& body, std::string* why) {
    sockaddr_un addr;
    fill_address(path, addr);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        *why = "socket: " + os_error(errno);
        return HandOver::Failed;
    }
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        // No socket file, or a file with no listener behind it; other errors do not show that the
        // place is free.
        if (e == ENOENT || e == ECONNREFUSED) return HandOver::NoInstance;
        *why = path + ": " + os_error(e);
        return HandOver::Failed;
    }
    // Checked before sending, so the arguments are not sent to a process of another user.
    if (!same_user(fd.get(), why)) return HandOver::Failed;
    set_timeouts(fd.get(), kHandOverSeconds);
    std::string framed = frame(body);
    char receipt = 0;
    if (!send_all(fd.get(), framed.data(), framed.size()) || !recv_all(fd.get(), &receipt, 1) || receipt != kReceipt) {
        *why = "the running instance did not confirm the hand-over";
        return HandOver::Failed;
    }
    return HandOver::Done;
}

// Call only with the lock held and right after NoInstance: the unlink would otherwise cut off a
// living instance.
std::unique_ptr<Listener> listen_at(const std::string& path, std::string* why) {
    sockaddr_un addr;
    fill_address(path, addr);
    // Left by an instance that died: nobody answered on it, and only this user can enter the folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        *why = path + ": " + os_error(errno);
        return nullptr;
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // bind creates the file and chmod narrows it before listen, so no client can connect while the
    // mode is still wider.
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0) {
        *why = path + ": " + os_error(errno);
        return nullptr;
    }
    return std::make_unique<Listener>(fd.release(), path);
}

}  // namespace

std::string encode(const Message& message) {
    Json j = {{"argv", message.argv}, {"cwd", message.cwd}};
    // Strict handling would throw on an argument that is not UTF-8; replace keeps the dump going.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Message> decode(std::string_view text) {
    // With exceptions off, bad text gives a discarded value, which the object test rejects.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto argv = j.find("argv");
    auto cwd = j.find("cwd");
    if (argv == j.end() || !argv->is_array() || cwd == j.end() || !cwd->is_string()) return std::nullopt;
    Message m;
    for (const auto& a : *argv) {
        if (!a.is_string()) return std::nullopt;
        m.argv.push_back(a.get<std::string>());
    }
    m.cwd = cwd->get<std::string>();
    return m;
}

Result<std::string> private_folder(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && private_dir(runtime, nullptr)) return std::string(runtime);
    std::string dir = "/tmp/" + name + "-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        int code = errno;
        return Error{code, dir + ": " + os_error(code)};
    }
    std::string why;
    if (!private_dir(dir, &why)) return fail(why);
    return dir;
}

// Notes the socket file's device and inode for the destructor, and starts the thread last, once
// the fields it reads are set.
Listener::Listener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

// Wakes the thread, joins it and only then closes the descriptors it polls. Must not run on the
// listener's own thread, for instance from the receiver, because a thread cannot join itself.
Listener::~Listener() {
    if (wake_[1] >= 0) {
        char c = 1;
        (void)!::write(wake_[1], &c, 1);
    } else {
        ::shutdown(fd_, SHUT_RDWR);
    }
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    for (int w : wake_)
        if (w >= 0) ::close(w);
    // Only our own socket goes: a newer instance may have replaced it.
    struct stat st {};
    if (ino_ && ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
}

// Hands out the backlog on the caller's thread with mu_ held, so a message arriving meanwhile
// waits its turn behind it. The receiver must not call start() again, as mu_ is not recursive.
void Listener::start(std::function<void(Message)> deliver) {
    std::lock_guard lock(mu_);
    deliver_ = std::move(deliver);
    while (!waiting_.empty()) {
        deliver_(std::move(waiting_.front()));
        waiting_.pop_front();
    }
}

void Listener::serve() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int n = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN) || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return;
        if (!(fds[0].revents & POLLIN)) continue;
        Fd client(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.get() >= 0) handle(client.get());
    }
}

void Listener::handle(int client) {
    if (!same_user(client, nullptr)) return;  // not a word is read from another user
    set_timeouts(client, kReadSeconds);
    char head[4];
    if (!recv_all(client, head, 4)) return;
    uint32_t size = 0;
    // The bytes 0, 0, 1, 0x2c build up to 300; the cast keeps bytes from 0x80 up from being
    // sign-extended.
    for (char c : head) size = (size << 8) | static_cast<unsigned char>(c);
    // Tested before the buffer is allocated, so a client cannot make it larger than the bound.
    if (size > kMaxMessage) return;
    std::string body(size, '\0');
    if (!recv_all(client, body.data(), size)) return;
    auto message = decode(body);
    if (!message) return;
    char receipt = kReceipt;
    send_all(client, &receipt, 1);
    std::lock_guard lock(mu_);
    if (deliver_) deliver_(std::move(*message));
    else waiting_.push_back(std::move(*message));
}

Acquired acquire(const std::string& name, const Message& mine) {
    Acquired out;
    const std::string body = encode(mine);
    if (body.size() > kMaxMessage) {
        out.why = "the command line is too long to hand over";
        return out;
    }
    auto dir = private_folder(name);
    if (!dir) {
        out.why = dir.error().message;
        return out;
    }
    const std::string path = *dir + "/" + name + ".sock";
    sockaddr_un probe;
    if (!fill_address(path, probe)) {
        out.why = path + ": the path is too long for a socket";
        return out;
    }
    // A second try covers an instance that ended while we talked to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HandOver r = hand_over(path, body, &out.why);
        if (r == HandOver::Done) {
            out.role = Acquired::Role::HandedOver;
            return out;
        }
        // Goes straight to the second try; after two failures the role stays Alone with the last
        // reason.
        if (r == HandOver::Failed) continue;
        // Nobody listens. Under the lock one of two processes starting together becomes the instance and
        // the other finds it.
        Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0) {
            out.why = path + ".lock: " + os_error(errno);
            return out;
        }
        // Another process may have won the lock first and be listening by now; skipping this would
        // unlink its socket.
        r = hand_over(path, body, &out.why);
        if (r == HandOver::Done) {
            out.role = Acquired::Role::HandedOver;
            return out;
        }
        if (r == HandOver::NoInstance) {
            // Still under the lock, so if this succeeds the next process to get the lock finds the
            // new listener.
            out.listener = listen_at(path, &out.why);
            if (out.listener) out.role = Acquired::Role::Primary;
            return out;
        }
    }
    return out;
}

}  // namespace kova::single_instance
