/*
 * Checks how command arguments are read from a request and how a bad one is refused, and that a
 * request is answered at most once. Captured builds an Invoke whose responder stores the reply, so
 * a test can look at both the value read and the answer sent.
 */
#include <gtest/gtest.h>

#include "ipc.hpp"

using namespace kova::fw;

namespace {
struct Captured {
    std::optional<Reply> reply;
    Invoke make(Json body, bool raw = false) {
        Invoke inv;
        inv.request.cmd = "window_state";
        inv.request.body.raw = raw;
        inv.request.body.json = std::move(body);
        // The lambda keeps `this`, so the Captured must stay in place and outlive every copy of
        // the responder.
        inv.responder = Responder([this](Reply r) { reply = std::move(r); });
        return inv;
    }
};
}  // namespace

TEST(Args, ReadsEachKind) {
    Captured c;
    Invoke inv = c.make({{"path", "a"}, {"paths", {"x", "y"}}, {"busy", true}, {"n", nullptr}, {"entry", {{"k", 1}}}});
    Args args(inv);
    EXPECT_EQ(args.text("path"), "a");
    // The opt_ readers return two layers: the outer optional is empty after a refusal, the inner
    // one when the key is absent or null.
    EXPECT_EQ(*args.opt_text_list("paths"), (std::optional<std::vector<std::string>>{{"x", "y"}}));
    EXPECT_EQ(args.boolean("busy"), true);
    EXPECT_EQ(*args.opt_text("n"), std::nullopt);  // null counts as not given
    EXPECT_EQ(*args.opt_boolean("dirty"), std::nullopt);
    EXPECT_EQ((*args.value("entry"))["k"], 1);
    EXPECT_FALSE(c.reply);
}

// A failed read sends the error reply itself and returns an empty outer optional. Even an optional
// key is refused for a bytes payload, and a list is refused for one wrong element, as with the 1
// in `{"a", 1}`.
TEST(Args, RefusalsNameTheKeyAndCommand) {
    struct Case {
        Json body;
        bool raw;
        std::function<bool(Args&)> read;
        const char* text;
    } cases[] = {
        {Json::object(), false, [](Args& a) { return a.boolean("busy").has_value(); },
         "invalid args `busy` for command `window_state`: command window_state missing required key busy"},
        {{{"busy", "yes"}}, false, [](Args& a) { return a.boolean("busy").has_value(); },
         "invalid args `busy` for command `window_state`: invalid type: string, expected a boolean"},
        {{{"paths", {"a", 1}}}, false, [](Args& a) { return a.opt_text_list("paths").has_value(); },
         "invalid args `paths` for command `window_state`: invalid type: number, expected a string"},
        {nullptr, true, [](Args& a) { return a.opt_text("path").has_value(); },
         "invalid args `path` for command `window_state`: command window_state expected a value for key path but the IPC call used a bytes payload"},
        {Json::array(), false, [](Args& a) { return a.text("path").has_value(); },
         "invalid args `path` for command `window_state`: command window_state missing required key path"},
    };
    for (auto& c : cases) {
        // A fresh one for each case, so a reply left from an earlier case cannot satisfy the
        // check.
        Captured cap;
        Invoke inv = cap.make(c.body, c.raw);
        Args args(inv);
        EXPECT_FALSE(c.read(args));
        ASSERT_TRUE(cap.reply);
        EXPECT_EQ(cap.reply->kind, Reply::Kind::Error);
        EXPECT_EQ(cap.reply->error, c.text);
    }
}

TEST(Responder, AnswersOnce) {
    int calls = 0;
    Responder r([&](Reply) { ++calls; });
    // Copies share the answered state: after `r` resolves, the reject through `copy` is dropped
    // and the count stays at 1.
    Responder copy = r;
    r.resolve(1);
    copy.reject("late");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(copy.answered());
}
