#pragma once
// One running instance per user. The first process listens on a Unix socket in a folder only this user
// can enter; a later process connects, hands over its argument list and working folder as JSON, waits for
// the receipt and ends. Both ends check that the other runs as the same user.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kova/result.hpp"

namespace kova::single_instance {

struct Message {
    std::vector<std::string> argv;  // the program path first
    std::string cwd;
    bool operator==(const Message&) const = default;
};

// The most a message may carry; a larger one is refused by both ends.
constexpr size_t kMaxMessage = 1 << 20;

// {"argv":[...],"cwd":"..."}; text that is not UTF-8 is carried with U+FFFD in its place.
std::string encode(const Message& message);
// None unless the text is such an object (other members are ignored).
std::optional<Message> decode(std::string_view text);

// The folder for the socket: $XDG_RUNTIME_DIR when it is a real folder of this user closed to everyone
// else, otherwise /tmp/<name>-<uid>, made with mode 0700 when missing. Refused, with the reason, when the
// folder there is not a private folder of this user.
Result<std::string> private_folder(const std::string& name);

// The running instance's end: accepts later starts on a thread of its own, answers each well-formed
// message of a process of the same user with a receipt, and keeps the messages until start() gives them a
// receiver. Stopping removes the socket when it is still the one this listener made.
class Listener {
public:
    Listener(int fd, std::string path);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Every message so far and every later one goes to `deliver`, on the listener's thread.
    void start(std::function<void(Message)> deliver);
    const std::string& path() const { return path_; }

private:
    void serve();
    void handle(int client);

    int fd_;
    int wake_[2] = {-1, -1};
    std::string path_;
    unsigned long long dev_ = 0, ino_ = 0;
    std::mutex mu_;
    std::function<void(Message)> deliver_;
    std::deque<Message> waiting_;
    std::thread thread_;
};

struct Acquired {
    enum class Role {
        Primary,     // this process is the running instance; `listener` serves later starts
        HandedOver,  // the running instance has the message; this process ends
        Alone,       // no guard could be set up safely (`why`); this process runs on its own
    } role = Role::Alone;
    std::unique_ptr<Listener> listener;
    std::string why;
};

// Finds the running instance named `name` and hands it `mine`, or becomes it. Two processes starting at
// once settle it under a lock file beside the socket; a socket left by an instance that died is replaced.
Acquired acquire(const std::string& name, const Message& mine);

}  // namespace kova::single_instance
