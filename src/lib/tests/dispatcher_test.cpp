/*
 * Drives the application's commands through a fake backend and checks what reaches the command
 * bodies and what comes back to the caller. probe supplies bodies that write their name, arguments
 * and thread to a shared Calls log, and the tests compare that log with the replies. Window
 * commands have no such body, so they are judged by the window state and the document queue
 * instead.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "doc_window.hpp"
#include "host_app.hpp"

using namespace kova;
using namespace kova::host;
using namespace kova::host::test;

namespace {

// These commands work without an entry in AppBodies. The tests need the list to tell them from
// commands that depend on a supplied body.
const std::vector<std::string> kWindowCommands = {"take_opened", "window_state", "close_window", "open_paths", "new_window"};

// The log shared by a test and its bodies. Bodies may run on a task thread, hence the mutex around
// both adding and reading the last entry.
struct Calls {
    std::mutex mu;
    std::vector<std::string> list;
    void add(fw::App& app, const std::string& call) {
        std::lock_guard lock(mu);
        // The suffix lets a single string comparison check the arguments and the thread together,
        // as in "read_temp /t/a @main".
        list.push_back(call + (app.on_main_thread() ? " @main" : " @task"));
    }
    // Returns a copy made under the lock, and an empty text when no body has run yet.
    std::string last() {
        std::lock_guard lock(mu);
        return list.empty() ? "" : list.back();
    }
};

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    // The separator goes in only once something has been written, so {"docx", "pdf"} gives
    // "docx,pdf" and an empty list gives an empty text.
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
}

// Bodies that say what they were called with and on which thread.
AppBodies probe(std::shared_ptr<Calls> calls) {
    AppBodies b;
    // This and the next three lambdas are factories for bodies of one signature each. They copy
    // the shared_ptr, so the log outlives probe, and they keep names as plain pointers, which is
    // sound only because string literals are passed.
    auto none = [calls](const char* name) {
        return [calls, name](fw::App& app) {
            calls->add(app, name);
            return json_answer(name);
        };
    };
    auto one = [calls](const char* name) {
        return [calls, name](fw::App& app, std::string v) {
            calls->add(app, std::string(name) + " " + v);
            return json_answer(nullptr);
        };
    };
    auto two = [calls](const char* name) {
        return [calls, name](fw::App& app, std::string a, std::string c) {
            calls->add(app, std::string(name) + " " + a + " " + c);
            return json_answer(nullptr);
        };
    };
    // For commands whose payload may be raw bytes. Records the byte count or "json", then the
    // named header exactly as received, with "-" when it is absent. A four-byte body without the
    // header would give "write_temp bytes=4 x-name=-".
    auto raw = [calls](const char* name, const char* header) {
        return [calls, name, header](fw::App& app, const fw::InvokeRequest& r) {
            auto h = r.headers.find(header);
            calls->add(app, std::string(name) + (r.body.raw ? " bytes=" + std::to_string(r.body.bytes.size()) : " json") +
                                " " + header + "=" + (h == r.headers.end() ? "-" : h->second));
            return json_answer(nullptr);
        };
    };
    b.assoc_exts = none("assoc_exts");
    b.default_apps = [calls](fw::App& app, std::vector<std::string> exts) {
        calls->add(app, "default_apps " + joined(exts));
        return json_answer(fw::Json::object());
    };
    b.make_default_apps = [calls](fw::App& app, std::vector<std::string> exts) {
        calls->add(app, "make_default_apps " + joined(exts));
        // Passes a JSON text and an equal value whose keys are written in another order. The table
        // below checks only that the reply is of the Json kind, not its text.
        return json_text_answer(R"({"b":1,"a":2})", fw::Json{{"a", 2}, {"b", 1}});
    };
    b.write_temp = raw("write_temp", "x-name");
    b.write_temp_b64 = two("write_temp_b64");
    b.read_temp = [calls](fw::App& app, std::string path) {
        calls->add(app, "read_temp " + path);
        // The one body here that answers with bytes, so its row expects the Bytes kind.
        return bytes_answer({1, 2, 3});
    };
    b.recent_list = none("recent_list");
    b.recent_put = [calls](fw::App& app, fw::Json entry) {
        calls->add(app, "recent_put " + entry.dump());
        return json_answer(nullptr);
    };
    b.recent_remove = one("recent_remove");
    b.note_list = one("note_list");
    b.note_read = one("note_read");
    b.note_read_text = one("note_read_text");
    b.note_write = raw("note_write", "x-path");
    b.note_write_text = two("note_write_text");
    b.note_write_b64 = two("note_write_b64");
    b.note_remove = one("note_remove");
    b.update_status = none("update_status");
    b.update_check = none("update_check");
    // Records the call before failing, so the test can see that an Error reply came from the body
    // itself and not from a refusal ahead of it.
    b.update_apply = [calls](fw::App& app) {
        calls->add(app, "update_apply");
        return failure("dirty");
    };
    b.update_settings = [calls](fw::App& app, bool automatic, std::string channel) {
        // Writes the flag as a word: {"auto": false, "channel": "preview"} is logged as
        // "update_settings off preview".
        calls->add(app, std::string("update_settings ") + (automatic ? "on" : "off") + " " + channel);
        return json_answer(nullptr);
    };
    return b;
}

}  // namespace

// Each row sends one command and names the exact log line and reply kind it must produce. The rows
// also fix that percent-encoded headers arrive undecoded, that a command without arguments accepts
// extra keys, and that "entry" may be any JSON value except null, such as the number 7.
TEST(Dispatcher, EveryCommandReachesItsBodyWithItsArgumentsOnItsThread) {
    auto calls = std::make_shared<Calls>();
    HostApp h(probe(calls));
    struct Case {
        const char* cmd;
        fw::Json args;  // a string: sent as that many raw bytes
        std::map<std::string, std::string> headers;
        // The full log line, thread suffix included, so moving a command between the main thread
        // and a task means changing its row.
        std::string call;
        fw::Reply::Kind kind;
    } cases[] = {
        {"assoc_exts", {{"ignored", 1}}, {}, "assoc_exts @main", fw::Reply::Kind::Json},
        {"default_apps", {{"exts", {"docx", "pdf"}}}, {}, "default_apps docx,pdf @task", fw::Reply::Kind::Json},
        {"make_default_apps", {{"exts", {"hwpx"}}}, {}, "make_default_apps hwpx @task", fw::Reply::Kind::Json},
        {"write_temp", "abcd", {{"x-name", "a%20b.docx"}}, "write_temp bytes=4 x-name=a%20b.docx @main", fw::Reply::Kind::Json},
        {"write_temp", {{"name", "a"}}, {}, "write_temp json x-name=- @main", fw::Reply::Kind::Json},
        {"write_temp_b64", {{"name", "a.docx"}, {"data", "QUJD"}}, {}, "write_temp_b64 a.docx QUJD @main", fw::Reply::Kind::Json},
        {"read_temp", {{"path", "/t/a"}}, {}, "read_temp /t/a @main", fw::Reply::Kind::Bytes},
        {"recent_list", nullptr, {}, "recent_list @main", fw::Reply::Kind::Json},
        {"recent_put", {{"entry", {{"uri", "/a"}}}}, {}, "recent_put {\"uri\":\"/a\"} @main", fw::Reply::Kind::Json},
        {"recent_put", {{"entry", 7}}, {}, "recent_put 7 @main", fw::Reply::Kind::Json},
        {"recent_remove", {{"uri", "/a"}}, {}, "recent_remove /a @main", fw::Reply::Kind::Json},
        {"note_list", {{"path", "/n"}}, {}, "note_list /n @main", fw::Reply::Kind::Json},
        {"note_read", {{"path", "/n"}}, {}, "note_read /n @main", fw::Reply::Kind::Json},
        {"note_read_text", {{"path", "/n"}}, {}, "note_read_text /n @main", fw::Reply::Kind::Json},
        {"note_write", "xy", {{"x-path", "%2Fn"}}, "note_write bytes=2 x-path=%2Fn @main", fw::Reply::Kind::Json},
        {"note_write_text", {{"path", "/n"}, {"text", "t"}}, {}, "note_write_text /n t @main", fw::Reply::Kind::Json},
        {"note_write_b64", {{"path", "/n"}, {"data", "QQ=="}}, {}, "note_write_b64 /n QQ== @main", fw::Reply::Kind::Json},
        {"note_remove", {{"path", "/n"}}, {}, "note_remove /n @main", fw::Reply::Kind::Json},
        {"update_status", fw::Json::object(), {}, "update_status @main", fw::Reply::Kind::Json},
        {"update_check", fw::Json::object(), {}, "update_check @task", fw::Reply::Kind::Json},
        {"update_apply", fw::Json::object(), {}, "update_apply @task", fw::Reply::Kind::Error},
        {"update_settings", {{"auto", false}, {"channel", "preview"}}, {}, "update_settings off preview @main", fw::Reply::Kind::Json},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        // Only the length of a string counts: "abcd" is sent as four 'x' bytes, which the body
        // logs as "bytes=4".
        fw::Reply reply = c.args.is_string()
                              ? h.f.fake->invoke_raw("main", c.cmd, fw::Bytes(c.args.get<std::string>().size(), 'x'), c.headers).get()
                              : h.f.fake->invoke("main", c.cmd, c.args, c.headers).get();
        EXPECT_EQ(reply.kind, c.kind) << c.cmd << " " << reply.error;
        // Bodies log before they answer, so the entry is there once get() has returned.
        EXPECT_EQ(calls->last(), c.call);
        seen.insert(c.cmd);
    }
    // Window commands have no row above and are added by hand. The comparison then fails when a
    // command name is added without a row, and also when a row names a command that is no longer
    // listed.
    seen.insert(kWindowCommands.begin(), kWindowCommands.end());
    EXPECT_EQ(seen, std::set<std::string>(app_command_names().begin(), app_command_names().end()));
}

// HostApp is made without bodies here, so commands that need one must answer as if their name were
// unknown, while window commands keep working.
TEST(Dispatcher, ACommandWhoseBodyIsNotBuiltIsNotFound) {
    HostApp h;
    for (auto name : app_command_names()) {
        std::string cmd(name);
        bool window_command = std::find(kWindowCommands.begin(), kWindowCommands.end(), cmd) != kWindowCommands.end();
        // One object serves all commands, since keys that a command does not know are ignored.
        fw::Reply reply = h.f.call("main", cmd, {{"rail", "writer"}, {"paths", fw::Json::array()}, {"busy", false}, {"product", "x"}});
        // A window command may still answer with some other error; only the not-found text would
        // show that it is missing.
        if (window_command) EXPECT_NE(reply.error, "Command " + cmd + " not found");
        else EXPECT_EQ(reply.error, "Command " + cmd + " not found");
    }
}

// Fixes the exact refusal texts and which argument is named when several are wrong. An array body
// lacks both "busy" and "product", yet the refusal names "busy"; a raw body is already refused at
// the optional "path". Command names must match byte for byte, so a blank, a hyphen or a capital
// letter makes them unknown.
TEST(Dispatcher, RefusalsComeBeforeAnyBodyRuns) {
    auto calls = std::make_shared<Calls>();
    HostApp h(probe(calls));
    // Gives the window a waiting document, so the checks at the end can tell whether a refused
    // call touched the queue.
    docwin::create_doc_window(h.app(), std::nullopt, {"/d/waiting.docx"}, true, std::nullopt);
    struct Case {
        const char* what;
        const char* cmd;
        // An absent value is not the same as a JSON null: absent sends the raw bytes 1 and 2,
        // while null would be sent as a JSON body.
        std::optional<fw::Json> args;  // none: a raw byte body
        std::string refusal;           // empty: accepted
    } cases[] = {
        {"window_state without busy", "window_state", fw::Json{{"product", "writer"}},
         "invalid args `busy` for command `window_state`: command window_state missing required key busy"},
        {"busy sent as a string", "window_state", fw::Json{{"busy", "true"}, {"product", "writer"}},
         "invalid args `busy` for command `window_state`: invalid type: string, expected a boolean"},
        {"a raw body is refused at the first argument, an optional one", "window_state", std::nullopt,
         "invalid args `path` for command `window_state`: command window_state expected a value for key path but the IPC "
         "call used a bytes payload"},
        {"paths holding a number", "window_state", fw::Json{{"paths", {"/a", 1}}, {"busy", false}, {"product", "writer"}},
         "invalid args `paths` for command `window_state`: invalid type: number, expected a string"},
        {"product missing", "window_state", fw::Json{{"busy", false}},
         "invalid args `product` for command `window_state`: command window_state missing required key product"},
        {"a body that is not an object has no keys", "window_state", fw::Json::array({true, "writer"}),
         "invalid args `busy` for command `window_state`: command window_state missing required key busy"},
        {"dirty of the wrong kind", "window_state", fw::Json{{"busy", false}, {"product", "writer"}, {"dirty", "no"}},
         "invalid args `dirty` for command `window_state`: invalid type: string, expected a boolean"},
        {"a raw body where named texts are expected", "note_write_text", std::nullopt,
         "invalid args `path` for command `note_write_text`: command note_write_text expected a value for key path but the "
         "IPC call used a bytes payload"},
        {"the second argument missing", "update_settings", fw::Json{{"auto", true}},
         "invalid args `channel` for command `update_settings`: command update_settings missing required key channel"},
        {"a required JSON value given as null", "recent_put", fw::Json{{"entry", nullptr}},
         "invalid args `entry` for command `recent_put`: command recent_put missing required key entry"},
        {"exts holding a non-text", "default_apps", fw::Json{{"exts", {"docx", false}}},
         "invalid args `exts` for command `default_apps`: invalid type: boolean, expected a string"},
        {"a name that differs in case", "Take_opened", fw::Json::object(), "Command Take_opened not found"},
        {"a trailing blank", "take_opened ", fw::Json::object(), "Command take_opened  not found"},
        {"a leading blank", " take_opened", fw::Json::object(), "Command  take_opened not found"},
        {"a hyphen for the underscore", "take-opened", fw::Json::object(), "Command take-opened not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is shared by all rows, so each row compares its size before and after the call
        // and does not expect it to be empty.
        size_t before = calls->list.size();
        fw::Reply reply = c.args ? h.f.call("main", c.cmd, *c.args) : h.f.fake->invoke_raw("main", c.cmd, {1, 2}).get();
        // Stops the test at once if a call was accepted, since the later rows and the final state
        // checks would no longer mean anything.
        ASSERT_EQ(reply.kind, fw::Reply::Kind::Error);
        EXPECT_EQ(reply.error, c.refusal);
        // Catches only bodies from probe. Window commands do not write to this log, which is why
        // their state is checked after the loop.
        EXPECT_EQ(calls->list.size(), before);
    }
    // Nothing of the window changed: it never reported and its document still waits.
    auto state = h.w().windows.with([](auto& m) { return m.at("main"); });
    // An accepted window_state sets this flag, as the next test shows, so false means that none of
    // the refused reports got through.
    EXPECT_FALSE(state.registered);
    EXPECT_EQ(h.queued().at("main"), std::vector<std::string>{"/d/waiting.docx"});
}

// Covers the two ways to leave an optional argument out: given as null, or missing altogether. The
// second call also carries an unknown key.
TEST(Dispatcher, OptionalArgumentsMayBeNullAndExtraKeysAreIgnored) {
    HostApp h;
    docwin::create_doc_window(h.app(), std::nullopt, {}, true, std::nullopt);
    for (const fw::Json& args : {fw::Json{{"busy", true}, {"product", "pdf"}, {"path", nullptr}, {"paths", nullptr}, {"dirty", nullptr}},
                                 fw::Json{{"busy", true}, {"product", "pdf"}, {"unknown", {1, 2}}}}) {
        fw::Reply reply = h.f.call("main", "window_state", args);
        ASSERT_EQ(reply.kind, fw::Reply::Kind::Json) << reply.error;
        // A successful report carries no data, so its JSON value is null.
        EXPECT_TRUE(reply.json.is_null());
    }
    auto state = h.w().windows.with([](auto& m) { return m.at("main"); });
    // Both calls report the same product and busy flag, so the stored state must hold these values
    // after either of them.
    EXPECT_TRUE(state.registered && state.busy);
    EXPECT_EQ(state.product, "pdf");
}

// The two windows made here are labelled "main" and "doc-1". Documents are queued for the first
// one only, in an order that is not alphabetical, so a sorted answer would be noticed.
TEST(Dispatcher, TakeOpenedAnswersTheQueueOnceAndIgnoresItsBody) {
    HostApp h;
    docwin::create_doc_window(h.app(), std::nullopt, {"/d/b.docx", "/d/a.docx"}, true, std::nullopt);
    docwin::create_doc_window(h.app(), std::nullopt, {}, true, std::nullopt);
    // A raw body is refused by commands that read arguments. Here it passes, because this command
    // reads none.
    EXPECT_EQ(h.f.fake->invoke_raw("main", "take_opened", {9}).get().json, fw::Json::array({"/d/b.docx", "/d/a.docx"}));
    // The first call emptied the queue of "main", so asking again gives an empty array and not an
    // error. The label in the body is no argument and does not matter.
    EXPECT_EQ(h.f.call("main", "take_opened", {{"label", "doc-1"}}).json, fw::Json::array());
    EXPECT_EQ(h.f.call("doc-1", "take_opened").json, fw::Json::array());
    EXPECT_TRUE(h.queued().empty());  // taking from an empty queue makes no entry
}
