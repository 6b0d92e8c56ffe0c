// The gate wired into the framework's command channel, over the fake window layer.
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "fake_app.hpp"

using namespace kova;
using namespace kova::fw;

namespace {

// Stands in for the native plugin: it knows one of its commands.
struct NativeStub final : Plugin {
    // The name is the part of the command text between "plugin:" and "|":
    // "plugin:kova-native|import_uri" reaches invoke as "import_uri".
    std::string name() const override { return "kova-native"; }
    bool invoke(App&, const std::string& command, Invoke& inv) override {
        // False makes the framework answer "Command reveal not found" for an admitted command the
        // stub lacks, which the tests can tell from a refusal by the gate.
        if (command != "import_uri") return false;
        inv.responder.resolve("imported");
        return true;
    }
};

test::FakeApp gated_app() {
    return test::FakeApp([](AppBuilder& b) {
        // ctx ends with this callback, so the configuration and the gate given to the builder must
        // not depend on it afterwards.
        auto ctx = context::build_app_context(std::make_unique<test::MemoryAssets>());
        b.config(context::framework_config(ctx));
        b.access_check(context::make_command_gate(ctx.access));
        b.plugin(std::make_unique<NativeStub>());
        b.invoke_handler([](App&, Invoke& inv) {
            if (inv.request.cmd != "recent_list") return false;
            inv.responder.resolve(Json::array());
            return true;
        });
    });
}

// Brings both kinds of reply into one comparable string. A value is shown as JSON text, so a
// string keeps its quotes, and no JSON text can begin with "error: ".
std::string text_of(const Reply& r) {
    return r.kind == Reply::Kind::Error ? "error: " + r.error : r.json.dump();
}

}  // namespace

TEST(CommandGate, DecidesEveryInvokeBeforeRouting) {
    auto f = gated_app();
    struct Case {
        const char* label;
        const char* cmd;
        bool local;
        const char* answer;
    };
    // The wording of an answer tells which stage gave it. The gate says "not allowed by ACL" and
    // quotes the full command text; routing, reached only after admission, names the missing
    // plugin or just the part after the bar. Labels are matched exactly and with case: "doc-3" may
    // call import_uri while "document-1" may not, and "Main" does not count as "main".
    const Case cases[] = {
        // framework commands the pages use
        {"main", "plugin:window|is_maximized", true, "false"},
        {"doc-42", "plugin:app|version", true, "\"0.2.4\""},
        // refused by the table, with the full command text
        {"main", "plugin:window|set_size", true, "error: Command plugin:window|set_size not allowed by ACL"},
        {"main", "plugin:updater|check", true, "error: Command plugin:updater|check not allowed by ACL"},
        {"main", "plugin:kova-native|nope", true, "error: Command plugin:kova-native|nope not allowed by ACL"},
        {"main", "plugin:kova-native|share", true, "error: Command plugin:kova-native|share not allowed by ACL"},
        {"Main", "plugin:app|version", true, "error: Command plugin:app|version not allowed by ACL"},
        {"document-1", "plugin:kova-native|import_uri", true, "error: Command plugin:kova-native|import_uri not allowed by ACL"},
        {"main", "plugin:window|close|x", true, "error: Command plugin:window|close|x not allowed by ACL"},
        // admitted, then routed
        {"doc-3", "plugin:kova-native|import_uri", true, "\"imported\""},
        {"main", "plugin:tray|new", true, "error: plugin tray not found"},
        {"main", "plugin:kova-native|reveal", true, "error: Command reveal not found"},
        {"main", "plugin:window|title", true, "error: Command title not found"},
        // the application's own commands pass for every local page, whatever its label
        {"Main", "recent_list", true, "[]"},
        {"document-1", "recent_list", true, "[]"},
        {"main", "no_such_command", true, "error: Command no_such_command not found"},
        // a page of another origin can invoke nothing
        {"main", "recent_list", false, "error: Command recent_list not allowed by ACL"},
        {"main", "plugin:app|version", false, "error: Command plugin:app|version not allowed by ACL"},
    };
    for (const auto& c : cases) {
        // get() blocks until the reply arrives, so each case must be one that is answered, be it
        // with an error. The std::nullopt stands in the place of the key, which the next test
        // fills with a wrong one.
        auto reply = f.fake->invoke(c.label, c.cmd, Json::object(), {}, std::nullopt, c.local).get();
        EXPECT_EQ(text_of(reply), c.answer) << c.cmd << " from " << c.label;
    }
}

TEST(CommandGate, AdmittedCommandsGetTheFrameworkArgumentRefusalsAndWrongKeysGetNothing) {
    auto f = gated_app();
    auto missing = f.call("doc-1", "plugin:event|listen");
    ASSERT_EQ(missing.kind, Reply::Kind::Error);
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(missing.error.rfind("invalid args `event` for command `", 0), 0u) << missing.error;
    EXPECT_NE(missing.error.find("missing required key event"), std::string::npos) << missing.error;
    // The body is raw bytes instead of a JSON object. The gate admits set_title for "main", so the
    // refusal comes from reading the arguments and names the command without its plugin prefix.
    auto raw = f.fake->invoke_raw("main", "plugin:window|set_title", Bytes{1, 2}).get();
    ASSERT_EQ(raw.kind, Reply::Kind::Error);
    EXPECT_EQ(raw.error.rfind("invalid args `value` for command `set_title`: ", 0), 0u) << raw.error;

    // These two futures are kept instead of calling get() on them, which would wait forever for a
    // reply that does not come.
    auto wrong = f.fake->invoke("main", "plugin:app|version", Json::object(), {}, std::string("not-the-key"));
    auto refused = f.fake->invoke("main", "plugin:window|set_size", Json::object(), {}, std::string(""));
    EXPECT_EQ(f.call("main", "plugin:app|version").json, "0.2.4");  // later requests are answered in order
    // A wait of zero is enough: the call above was sent later and is already answered, so a reply
    // to either of these would have arrived by now.
    EXPECT_EQ(wrong.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(refused.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(f.fake->dropped(), 2u);
}
