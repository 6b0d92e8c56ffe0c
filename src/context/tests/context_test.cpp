/*
 * Tests the finished context and the thread it is built on. The first two tests build it directly
 * and check its members and the framework configuration made from it. The last two go through
 * build_context_on_thread(), one looking at the thread from inside the builder and one letting the
 * builder fail. All of them use an in-memory asset provider.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <sstream>

#include "context_thread.hpp"
#include "fake_app.hpp"

using namespace kova;
using namespace kova::context;

namespace {
// Binary mode keeps line endings as they are for the byte-by-byte comparison. A file that cannot
// be opened gives an empty string.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(ContextRecord, HoldsEveryMemberTheHostNeeds) {
    auto assets = std::make_unique<fw::test::MemoryAssets>();
    // Kept before the move empties `assets`, to show that the context ends up owning this very
    // provider.
    const fw::AssetProvider* given = assets.get();
    AppContext ctx = build_app_context(std::move(assets));
    EXPECT_EQ(ctx.assets.get(), given);
    EXPECT_EQ(ctx.configuration.identifier, "com.veltrima.suite");
    EXPECT_EQ(ctx.package_info.version.text(), "0.2.4");
    // The ASSERT lines guard the dereferences that follow them, here and for `access` and
    // `global_scripts`.
    ASSERT_TRUE(ctx.default_window_icon);
    EXPECT_EQ(ctx.default_window_icon->width, 256u);
    EXPECT_FALSE(ctx.app_icon);
    EXPECT_EQ(ctx.manifests.size(), 12u);
    ASSERT_TRUE(ctx.access);
    EXPECT_EQ(ctx.access->allowed.size(), 104u);
    EXPECT_TRUE(ctx.command_scope_cache.empty());
    EXPECT_TRUE(ctx.global_scope_cache.empty());
    // Two global scripts, the framework's interface first.
    ASSERT_EQ(ctx.global_scripts.size(), 2u);
    EXPECT_EQ(ctx.global_scripts[0], read_file(FRAMEWORK_GLOBAL_JS));
    EXPECT_NE(ctx.global_scripts[1].find("plugin:updater|"), std::string_view::npos);
}

TEST(ContextRecord, FillsTheFrameworkConfiguration) {
    AppContext ctx = build_app_context(std::make_unique<fw::test::MemoryAssets>());
    fw::AppConfig config = framework_config(ctx);
    EXPECT_EQ(config.identifier, "com.veltrima.suite");
    EXPECT_EQ(config.product_name, "KOVA Suite");
    EXPECT_EQ(config.version, "0.2.4");
    EXPECT_EQ(config.policy.csp, ctx.configuration.csp);
    EXPECT_EQ(config.policy.exempt, std::vector<std::string>{"style-src"});
    // The framework puts its own interface first; only the updater's script is added after it.
    EXPECT_EQ(config.global_scripts, std::vector<std::string>{std::string(ctx.global_scripts[1])});
}

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
    size_t stack = 0;
    char name[32] = {};
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    // The builder writes to these locals from the other thread. They can be read after the call
    // because it returns only once that thread has been joined.
    AppContext ctx = build_context_on_thread(std::make_unique<fw::test::MemoryAssets>(), [&](std::unique_ptr<fw::AssetProvider> a) {
        pthread_attr_t attr;
        // Asks for the attributes of the running thread, so the test sees the stack it really has
        // and not just the size requested. The call fills `attr` with resources that must be
        // released.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
        return build_app_context(std::move(a));
    });
    EXPECT_EQ(stack, 8u * 1024u * 1024u);
    EXPECT_STREQ(name, "gen-app-context");
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(ctx.access->allowed.size(), 104u);
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWith101AndOneLine) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // plain fork, which suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(build_context_on_thread(std::make_unique<fw::test::MemoryAssets>(),
                                        [](std::unique_ptr<fw::AssetProvider>) -> AppContext {
                                            // The line break in the message must come out as a
                                            // space, "x y", in the single line expected below.
                                            // That text is a regular expression, hence the escaped
                                            // brackets.
                                            throw std::runtime_error("the configured version is not a semantic version: x\ny");
                                        }),
                testing::ExitedWithCode(101),
                "\\[kova-app\\] the generated context panicked during creation: the configured version is not a "
                "semantic version: x y\n");
}
