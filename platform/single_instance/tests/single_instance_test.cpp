/*
 * Runs the message codec, the folder choice and the whole hand-over against real sockets, files
 * and threads. The fixture gives each test its own folder and name, so tests do not meet each
 * other's instances; Inbox gathers what the listener delivers, and send_raw speaks the framing by
 * hand to send what acquire() would not. Later starts are mostly played by the test process
 * itself, since its further calls to acquire() still go through the socket. Parts that need a
 * second user run only as root.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "single_instance.hpp"

using namespace kova::single_instance;
namespace fs = std::filesystem;

namespace {

// A private runtime folder and a name of its own for each test; XDG_RUNTIME_DIR points there.
class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        static int count = 0;  // names stay short: a socket path has room for 107 bytes
        name = "kova-si-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        runtime = fs::path(::testing::TempDir()) / name;
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        // create_directories follows the umask: under 022 the folder would be 0755, and
        // private_folder would turn to the fallback.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(runtime);
        fs::remove_all(fallback());
    }
    // Repeats the formula in private_folder and must change with it.
    fs::path fallback() const { return "/tmp/" + name + "-" + std::to_string(::geteuid()); }
    fs::path socket_path() const { return runtime / (name + ".sock"); }

    // Collects what a listener delivers.
    struct Inbox {
        std::mutex mu;
        std::condition_variable cv;
        std::vector<Message> got;
        // The returned function keeps a pointer to this Inbox, so nothing may be delivered once
        // the Inbox is gone.
        std::function<void(Message)> sink() {
            return [this](Message m) {
                std::lock_guard lock(mu);
                got.push_back(std::move(m));
                cv.notify_all();
            };
        }
        // Gives up after ten seconds and returns what has come, so a lost message fails an
        // assertion instead of hanging the run.
        std::vector<Message> wait_for(size_t n) {
            std::unique_lock lock(mu);
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
            return got;
        }
    };

    // The values 0 to 2 double as exit codes of the forked child below, which uses 3 for its own
    // failure.
    enum class Sent { NoConnection, NoReceipt, Receipt };
    // Connects and sends raw bytes.
    Sent send_raw(const std::string& bytes) {
        // The bytes are sent, then the writing side is shut, so a frame that promises more than it
        // holds ends at once instead of running into the listener's read timeout.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string p = socket_path();
        p.copy(addr.sun_path, p.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return Sent::NoConnection;
        }
        // The listener may hang up first; that must be a missing receipt, not a SIGPIPE.
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char c = 0;
        bool receipt = ::read(fd, &c, 1) == 1;
        ::close(fd);
        return receipt ? Sent::Receipt : Sent::NoReceipt;
    }

    // Takes the length apart from the body so that a test can state a false one. A size of 300
    // gives the bytes 0, 0, 1, 44.
    static std::string framed(const std::string& body, uint32_t size) {
        std::string out = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        return out + body;
    }

    std::string name;
    fs::path runtime;
};

}  // namespace

TEST(SingleInstanceMessage, RoundTripAndRefusals) {
    Message cases[] = {
        {{"/usr/bin/kova-suite"}, "/home/u"},
        {{"kova", "--app", "writer", "문서/보고서.docx", "a \"quoted\" name", ""}, "/tmp/폴더 with space"},
        {{}, ""},
    };
    for (const auto& m : cases) EXPECT_EQ(decode(encode(m)), m) << encode(m);

    // Bytes that are not UTF-8 cannot be JSON text: they arrive replaced, never as a broken message.
    auto replaced = decode(encode({{"kova", "bad\xff.docx"}, "/x"}));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->argv[1], "bad\xef\xbf\xbd.docx");

    // After the texts that are no object come objects with a member missing or of the wrong type,
    // including one wrong element inside argv.
    const char* refused[] = {
        "", "not json", "[]", "{\"argv\":[\"a\"]}", "{\"cwd\":\"/\"}", "{\"argv\":\"a\",\"cwd\":\"/\"}",
        "{\"argv\":[1],\"cwd\":\"/\"}", "{\"argv\":[\"a\"],\"cwd\":null}",
    };
    for (const char* text : refused) EXPECT_FALSE(decode(text)) << text;
    auto extra = decode("{\"argv\":[\"a\"],\"cwd\":\"/c\",\"more\":1}");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->cwd, "/c");
}

TEST_F(Guard, TheSocketFolderIsAPrivateFolderOfThisUser) {
    fs::path open_dir = runtime / "open", link = runtime / "link";
    fs::create_directories(open_dir);
    fs::permissions(open_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec, fs::perm_options::replace);
    // Points at the folder that passes, so only being a link can rule it out.
    fs::create_directory_symlink(runtime, link);
    struct Case {
        const char* what;
        std::optional<std::string> runtime_dir;
        std::string expected;
    } cases[] = {
        {"the runtime folder", runtime.string(), runtime.string()},
        {"readable by others", open_dir.string(), fallback().string()},
        {"a link to a folder", link.string(), fallback().string()},
        {"relative", "run", fallback().string()},
        {"missing", (runtime / "none").string(), fallback().string()},
        {"unset", std::nullopt, fallback().string()},
    };
    // The first case to need the fallback creates it; the later ones meet it already there and
    // must accept it again.
    for (const auto& c : cases) {
        if (c.runtime_dir) ::setenv("XDG_RUNTIME_DIR", c.runtime_dir->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        auto got = private_folder(name);
        EXPECT_EQ(got ? *got : "(none) " + got.error().message, c.expected) << c.what;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fallback().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fallback folder that others could enter, or that is not a folder, is refused rather than used.
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::permissions(fallback(), fs::perms::all, fs::perm_options::replace);
    // The refusal's reason.
    auto why = [&] {
        auto got = private_folder(name);
        return got ? std::string("(a folder)") : got.error().message;
    };
    EXPECT_NE(why().find("open to other users"), std::string::npos);
    fs::remove_all(fallback());
    // mkdir reports the link as existing, and the check must then look at the link itself, not at
    // the private folder behind it.
    fs::create_directory_symlink(runtime, fallback());
    EXPECT_NE(why().find("not a folder"), std::string::npos);
    fs::remove(fallback());
    // Giving the folder away takes root. Its mode is 0700 here, so the owner is the one thing
    // wrong with it.
    if (::geteuid() == 0) {
        fs::create_directories(fallback());
        fs::permissions(fallback(), fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(fallback().c_str(), 65534, 65534), 0);
        EXPECT_NE(why().find("another user"), std::string::npos);
        Acquired got = acquire(name, {{"kova"}, "/"});
        EXPECT_EQ(got.role, Acquired::Role::Alone);
    }
}

TEST_F(Guard, TheFirstStartListensAndLaterStartsHandOver) {
    Acquired first = acquire(name, {{"kova"}, "/first"});
    ASSERT_EQ(first.role, Acquired::Role::Primary) << first.why;
    struct stat st {};
    ASSERT_EQ(::lstat(socket_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Handed over before anyone takes the messages: they wait, in order.
    Message a{{"kova", "a.docx"}, "/home/u/a"}, b{{"kova", "--app", "pdf"}, "/home/u/b"};
    // No receiver is set yet, so a and b go to the waiting queue, and the receipt comes all the
    // same.
    EXPECT_EQ(acquire(name, a).role, Acquired::Role::HandedOver);
    EXPECT_EQ(acquire(name, b).role, Acquired::Role::HandedOver);
    Inbox inbox;
    first.listener->start(inbox.sink());
    Message c{{"kova", "c.pdf"}, "/home/u/c"};
    EXPECT_EQ(acquire(name, c).role, Acquired::Role::HandedOver);
    // c was sent after start() had emptied the queue, which makes this order certain.
    EXPECT_EQ(inbox.wait_for(3), (std::vector<Message>{a, b, c}));

    // Gone with its listener: the next start becomes the instance.
    first.listener.reset();
    EXPECT_FALSE(fs::exists(socket_path()));
    EXPECT_EQ(acquire(name, a).role, Acquired::Role::Primary);
}

TEST_F(Guard, ASocketLeftByADeadInstanceIsTakenOver) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = socket_path();
    p.copy(addr.sun_path, p.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // bound, never listening: what a killed instance leaves behind
    // Connecting to this file is refused, which acquire() reads as no instance; it then removes
    // the file and binds its own.
    Acquired got = acquire(name, {{"kova"}, "/"});
    ASSERT_EQ(got.role, Acquired::Role::Primary) << got.why;
    Inbox inbox;
    got.listener->start(inbox.sink());
    EXPECT_EQ(acquire(name, {{"kova", "x"}, "/y"}).role, Acquired::Role::HandedOver);
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST_F(Guard, StartsAtTheSameMomentSettleOnOneInstance) {
    constexpr int kStarts = 6;
    // Each thread writes only its own element, so no lock is needed; the joins come before the
    // results are read.
    std::vector<Acquired> results(kStarts);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i)
        threads.emplace_back([&, i] { results[i] = acquire(name, {{"kova", std::to_string(i)}, "/"}); });
    for (auto& t : threads) t.join();
    int primaries = 0, handed = 0;
    Listener* listener = nullptr;
    for (auto& r : results) {
        if (r.role == Acquired::Role::Primary) {
            ++primaries;
            listener = r.listener.get();
        }
        handed += r.role == Acquired::Role::HandedOver;
    }
    // Stops the test when there is no instance, as listener would be null below.
    ASSERT_EQ(primaries, 1);
    EXPECT_EQ(handed, kStarts - 1);
    Inbox inbox;
    listener->start(inbox.sink());
    // The messages waited in the listener; their order depends on the race, so only their number
    // is checked.
    EXPECT_EQ(inbox.wait_for(kStarts - 1).size(), size_t(kStarts - 1));
}

TEST_F(Guard, TheListenerRefusesWhatIsNotAWellFormedMessage) {
    Acquired got = acquire(name, {{"kova"}, "/"});
    ASSERT_EQ(got.role, Acquired::Role::Primary);
    Inbox inbox;
    got.listener->start(inbox.sink());
    std::string good = encode({{"kova", "ok.docx"}, "/"});
    // Each case fails at a later step of handle(): 1048577 is refused on its length alone, the
    // second lacks ten promised bytes, the third does not parse, and the last has argv as a
    // string.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"longer than the bound", framed(std::string(64, 'x'), kMaxMessage + 1)},
        {"cut short", framed(good, uint32_t(good.size() + 10))},
        {"not JSON", framed("argv", 4)},
        {"JSON of another shape", framed("{\"argv\":\"kova\"}", 15)},
    };
    for (const auto& c : cases) EXPECT_EQ(send_raw(c.bytes), Sent::NoReceipt) << c.what;
    EXPECT_EQ(send_raw(framed(good, uint32_t(good.size()))), Sent::Receipt);
    auto got_messages = inbox.wait_for(1);
    ASSERT_EQ(got_messages.size(), 1u);
    EXPECT_EQ(got_messages[0].argv[1], "ok.docx");
}

TEST_F(Guard, AProcessOfAnotherUserIsNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    Acquired got = acquire(name, {{"kova"}, "/"});
    ASSERT_EQ(got.role, Acquired::Role::Primary);
    Inbox inbox;
    got.listener->start(inbox.sink());
    // Open the way on purpose, so that only the peer check stands between the other user and the instance.
    fs::permissions(runtime, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    fs::permissions(socket_path(), fs::perms::all, fs::perm_options::replace);
    std::string body = encode({{"kova", "evil.docx"}, "/"});
    std::string frame = framed(body, uint32_t(body.size()));
    pid_t child = ::fork();
    // fork copies only the calling thread, so the child leaves through _exit and never runs the
    // Listener's destructor, which would join a thread that does not exist there.
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(static_cast<int>(send_raw(frame)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == int(Sent::NoConnection)) GTEST_SKIP() << "the other user cannot reach the test folder";
    EXPECT_EQ(WEXITSTATUS(status), int(Sent::NoReceipt)) << "2: the other user got a receipt; 3: could not change user";
    // The listener closed the connection before the child's read ended, so it has decided already.
    std::lock_guard lock(inbox.mu);
    EXPECT_TRUE(inbox.got.empty());
}
