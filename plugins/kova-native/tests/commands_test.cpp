// The commands as a page reaches them: exact-name routing, payload binding, the desktop answers of the
// phone commands, import through the channel and calls in flight at once, over the fake backend.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "fake_app.hpp"
#include "lib/kova_native.hpp"
#include "temp_tree.hpp"

using namespace kova::native;
using kova::fw::AppBuilder;
using kova::fw::Reply;
using kova::fw::test::FakeApp;

namespace {

// An open dialog that stays open until the test closes it.
class HeldDialogs final : public FileDialogs {
public:
    // Runs on the thread that serves the dialog and blocks it until close is called. The request
    // is stored and signalled before the wait, so a test can see the dialog as shown while it is
    // still open.
    std::optional<std::string> open_file(kova::fw::App&, const DialogRequest& request) override {
        std::unique_lock lock(mu_);
        requests.push_back(request);
        cv_.notify_all();
        // closed_ is not reset, so a dialog closed before it is asked for returns at once; the
        // dismissed and throwing tests rely on this.
        cv_.wait(lock, [&] { return closed_; });
        if (throws_) throw std::runtime_error("dialog broke");
        return answer_;
    }
    std::optional<std::string> save_file(kova::fw::App&, const DialogRequest&) override { return std::nullopt; }

    // Returns once n requests have arrived, whether or not they have been answered.
    void wait_shown(size_t n = 1) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return requests.size() >= n; });
    }
    // Sets the answer and the flag under one lock, so the woken dialog sees both; with throws set,
    // the answer is ignored and the dialog ends in an exception.
    void close(std::optional<std::string> answer, bool throws = false) {
        std::lock_guard lock(mu_);
        answer_ = std::move(answer);
        throws_ = throws;
        closed_ = true;
        cv_.notify_all();
    }

    // Guarded by mu_ while a dialog may be starting; the tests read it directly only after the
    // call has been answered.
    std::vector<DialogRequest> requests;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool closed_ = false, throws_ = false;
    std::optional<std::string> answer_;
};

class Commands : public ::testing::Test {
protected:
    // One runtime worker: a call that held it would hold every other call too.
    void start(std::shared_ptr<FileDialogs> dialogs = nullptr) {
        tree.dir("data/com.veltrima.suite");
        NativeOptions options;
        options.dialogs = std::move(dialogs);
        app = std::make_unique<FakeApp>([&](AppBuilder& b) {
            b.runtime_threads(1);
            b.plugin(make_kova_native_plugin(options));
        });
    }
    // Passes the arguments untouched, which lets the binding tests leave out or misname the
    // payload; call_with wraps a value the way a page does.
    Reply call(const std::string& command, Json args) { return app->call("main", "plugin:kova-native|" + command, std::move(args)); }
    Reply call_with(const std::string& command, Json payload) { return call(command, Json{{"payload", std::move(payload)}}); }
    // Does not wait for the reply, so several calls can be open at once.
    std::future<Reply> send(const std::string& command, Json payload) {
        return app->fake->invoke("main", "plugin:kova-native|" + command, Json{{"payload", std::move(payload)}});
    }

    test::TempTree tree;
    // Declared after the tree and therefore destroyed before it: the app is gone by the time its
    // folders are removed.
    std::unique_ptr<FakeApp> app;
};

// Compares the whole text, since the page receives exactly this string; the label tells which case
// of a loop failed.
void expect_error(const Reply& r, const std::string& text, const std::string& what) {
    EXPECT_EQ(r.kind, Reply::Kind::Error) << what;
    EXPECT_EQ(r.error, text) << what;
}

TEST_F(Commands, EveryListedNameIsRoutedAndNoOtherIs) {
    start();
    struct {
        const char* command;
        std::optional<std::string> error;  // nothing: answers JSON null
    } listed[] = {
        {"import_uri", "uri 가 없습니다"},
        {"set_bars", std::nullopt},
        {"pick_file", "cancelled"},  // built without a dialog facility
        {"export_to_uri", "uri 가 없습니다"},
        {"save_as", "path 가 없습니다"},
        {"reveal", "uri 가 없습니다"},
        {"open_url", "url 이 없습니다"},
    };
    for (const auto& c : listed) {
        // An empty object stops most commands at their first missing argument, so the answer shows
        // the name was routed without any file being needed.
        Reply r = call_with(c.command, Json::object());
        if (c.error) expect_error(r, *c.error, c.command);
        else EXPECT_TRUE(r.kind == Reply::Kind::Json && r.json.is_null()) << c.command;
    }
    // Phone features with nothing to do here are not offered at all.
    for (const char* command : {"Import_uri", "import_uri ", " import_uri", "importUri", "import", "import_uris", "setBars", "",
                                "print", "share", "launch_urls"}) {
        // The name comes back as it was sent, spaces included, and the empty name leaves two
        // spaces in the message. Case, padding and plurals must not be forgiven.
        expect_error(call_with(command, Json::object()), std::string("Command ") + command + " not found", command);
    }
}

TEST_F(Commands, PayloadBinding) {
    start();
    const std::string missing = "invalid args `payload` for command `set_bars`: command set_bars missing required key payload";
    // An absent key, a key with another case and arguments that are no object at all are answered
    // alike.
    expect_error(call("set_bars", Json::object()), missing, "no payload");
    expect_error(call("set_bars", Json{{"Payload", 1}}), missing, "another key");
    expect_error(call("set_bars", Json::array({1})), missing, "arguments not an object");

    Reply raw = app->fake->invoke_raw("main", "plugin:kova-native|set_bars", {1, 2}).get();
    EXPECT_EQ(raw.kind, Reply::Kind::Error);
    // Only the start is compared: a raw body has no keys to look in, and the reason after the
    // colon is left open.
    EXPECT_EQ(raw.error.rfind("invalid args `payload` for command `set_bars`: ", 0), 0u) << raw.error;

    // Any JSON value binds; the methods read only strings under their keys.
    for (const Json& payload : {Json(nullptr), Json(5), Json("x"), Json::array(), Json{{"top", "#fff"}}}) {
        Reply r = call_with("set_bars", payload);
        EXPECT_TRUE(r.kind == Reply::Kind::Json && r.json.is_null()) << payload.dump();
    }
    for (const Json& payload : {Json(nullptr), Json(5), Json("file:///x.docx"), Json::array({"uri"}), Json{{"uri", nullptr}},
                                Json{{"uri", ""}}, Json{{"uri", 7}}, Json{{"URI", "/x.docx"}}}) {
        // The binding succeeds for all of these; the refusal comes from the command, which treats
        // null, an empty string, a number and a key in capitals as no uri.
        expect_error(call_with("import_uri", payload), "uri 가 없습니다", payload.dump());
    }
}

TEST_F(Commands, ImportThroughTheChannel) {
    start();
    std::string file = tree.file("docs/a b.docx", "xyz");
    std::string uri = "file://" + tree.root + "/docs/a%20b.docx";
    // Admits the document before the import; without a record the path would be refused, as the
    // test of calls in flight shows for a file not yet picked.
    remember_recent_path(*app->app, uri);  // a document of the recent list
    Reply r = call_with("import_uri", Json{{"uri", uri}, {"extra", true}});
    ASSERT_EQ(r.kind, Reply::Kind::Json) << r.error;
    // The answer holds the decoded canonical path, with a real space where the uri had %20.
    EXPECT_EQ(r.json["path"], tree.canonical(file));
    EXPECT_EQ(r.json["name"], "a b.docx");
    EXPECT_EQ(r.json["size"], 3u);
    // Counts the fields, so one added to or dropped from the answer is noticed; the unknown key
    // "extra" must not show up here.
    EXPECT_EQ(r.json.size(), 6u);
    EXPECT_TRUE(app->app->state<Allowed>().is_allowed_path(tree.canonical(file)));

    // A folder named like a document and admitted like one, so what refuses it is that it is not a
    // file.
    std::string folder = tree.dir("docs/d.docx");
    remember_recent_path(*app->app, folder);
    expect_error(call_with("import_uri", Json{{"uri", folder}}), "파일이 아닙니다: " + folder, "folder");
    // The host part of the uri turns into the start of a network path, "//srv/share/a.docx", which
    // importing does not open without a pick.
    expect_error(call_with("import_uri", Json{{"uri", "file://srv/share/a.docx"}}),
                 "네트워크 경로는 [열기]로 직접 골라야 합니다: //srv/share/a.docx", "network");
}

TEST_F(Commands, CallsInFlightAreAnsweredIndependently) {
    auto dialogs = std::make_shared<HeldDialogs>();
    start(dialogs);
    std::string picked = tree.file("docs/picked.bin", "p");
    std::string report = tree.file("docs/r.docx", "r");
    remember_recent_path(*app->app, report);
    // An ASSERT leaves the test body at once, and this destructor still closes the dialog. On the
    // normal way it closes a second time, when nothing waits any more.
    struct Release {
        HeldDialogs& d;
        ~Release() { d.close(std::nullopt); }  // a failed check must not leave the dialog thread waiting
    } release{*dialogs};

    auto pick = send("pick_file", Json{{"accept", " .DOCX ,.docx,.pdf,.docx,image/*,*,..md,"}});
    // Without this wait the next calls could be answered before the dialog was open, and the test
    // would prove nothing.
    dialogs->wait_shown();
    // The open dialog holds its own thread; other calls go on meanwhile.
    auto import = send("import_uri", Json{{"uri", report}});
    auto bars = send("set_bars", Json::object());
    // A bounded wait, so a blocked worker shows as a failure instead of a hang.
    ASSERT_EQ(import.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(import.get().json["name"], "r.docx");
    EXPECT_EQ(bars.get().kind, Reply::Kind::Json);
    // Asks without waiting: the pick must still be open after the other two calls were answered.
    EXPECT_EQ(pick.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // A picked file that no other test admits is not open yet.
    EXPECT_EQ(call_with("import_uri", Json{{"uri", picked}}).kind, Reply::Kind::Error);

    dialogs->close(picked);
    Reply r = pick.get();
    ASSERT_EQ(r.kind, Reply::Kind::Json) << r.error;
    EXPECT_EQ(r.json, (Json{{"uri", picked}}));
    // The same import that failed before the dialog closed now succeeds, because picking recorded
    // the file.
    EXPECT_EQ(call_with("import_uri", Json{{"uri", picked}}).kind, Reply::Kind::Json);

    ASSERT_EQ(dialogs->requests.size(), 1u);
    const auto& filters = dialogs->requests[0].filters;
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "문서");
    // From the accept list above: ".DOCX" is trimmed and lowered, the repeat right after it is
    // dropped, "docx" after "pdf" stays because only neighbours are compared, "..md" loses both
    // dots, and the entries without a dot and the empty last one are skipped.
    EXPECT_EQ(filters[0].extensions, (std::vector<std::string>{"docx", "pdf", "docx", "md"}));
    EXPECT_EQ(filters[1].name, "모든 파일");
    EXPECT_EQ(filters[1].extensions, std::vector<std::string>{"*"});
    EXPECT_EQ(dialogs->requests[0].owner, std::nullopt);  // no window
}

TEST_F(Commands, DismissedAndBrokenDialogs) {
    auto dismissed = std::make_shared<HeldDialogs>();
    start(dismissed);
    // Closed in advance, so the call below can be made from this one thread.
    dismissed->close(std::nullopt);
    expect_error(call_with("pick_file", nullptr), "cancelled", "dismissed");
    ASSERT_EQ(dismissed->requests.size(), 1u);
    // A null payload carries no accept list, which leaves out the filter for documents.
    EXPECT_EQ(dismissed->requests[0].filters.size(), 1u);  // only every file
}

TEST_F(Commands, AJobThatEndsAbnormallyIsAnsweredWithItsEnd) {
    auto dialogs = std::make_shared<HeldDialogs>();
    start(dialogs);
    dialogs->close(std::nullopt, true);
    // The exception must end as an ordinary error reply that carries the command name and the
    // exception's text; otherwise the page would wait for an answer that does not come.
    expect_error(call_with("pick_file", Json::object()), "blocking job `pick_file` failed: dialog broke", "throws");
    EXPECT_EQ(call_with("set_bars", 1).kind, Reply::Kind::Json);  // the next call runs as if nothing happened
}

TEST(Setup, StatesRegisteredEarlierAreKept) {
    test::TempTree tree;
    NativeOptions earlier;
    earlier.file_type_table = R"([{"ext":"bin"}])";
    FakeApp app([&](AppBuilder& b) {
        // Both states are managed before the plugin is added. Windows rules and a table with one
        // extension mark them, so a replacement during the plugin's setup would show in the
        // answers below.
        b.manage<Allowed>(PathStyle::Windows);
        b.manage<Native>(earlier);
        b.plugin(make_kova_native_plugin());
    });
    EXPECT_EQ(app.app->state<Allowed>().style(), PathStyle::Windows);
    EXPECT_EQ(supported_extensions(*app.app), (std::unordered_set<std::string>{"bin"}));
}

}  // namespace
