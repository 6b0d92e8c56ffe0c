/*
 * Checks that parse() and text() round-trip valid versions, that malformed ones are refused, and
 * that precedence() orders a chain of versions.
 */
#include <gtest/gtest.h>

#include "semver.hpp"

namespace kova::semver {
namespace {

TEST(SemVer, StrictParseWritesBackTheSameText) {
    // The last entry is the largest uint64_t as major number; the same number plus one is in the
    // refused list below.
    for (const char* good : {"0.2.4", "1.2.3-rc.1", "1.0.0-0.3.7", "1.2.3+build.007", "1.0.0+20130313144700",
                             "1.0.0-beta+exp.sha.5114f85", "10.20.30-alpha-1.0+x", "18446744073709551615.0.0"}) {
        auto v = parse(good);
        ASSERT_TRUE(v) << good;
        EXPECT_EQ(v->text(), good);
    }
    for (const char* bad : {"", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.2.3-01", "1.2.3-",
                            "1.2.3+", "1.2.3-a..b", "1.2.3-a_b", "1.2.3/../x", "1.2.3-a/b", "18446744073709551616.0.0",
                            "1.-2.3"})
        EXPECT_FALSE(parse(bad)) << bad;

    auto v = parse("1.2.3-rc.1+build.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));
}

TEST(SemVer, PrecedenceFollowsTheSemverOrder) {
    // Each is lower than the next.
    const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
    // Neighbours are compared both ways, so an order that holds in one direction alone is caught.
    // The step from beta.2 to beta.11 fails if numbers are compared as text.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        auto a = *parse(chain[i]), b = *parse(chain[i + 1]);
        EXPECT_EQ(precedence(a, b), std::strong_ordering::less) << chain[i] << " < " << chain[i + 1];
        EXPECT_EQ(precedence(b, a), std::strong_ordering::greater) << chain[i + 1] << " > " << chain[i];
    }
    // Equal in precedence only: operator== also compares build and would tell these two apart.
    EXPECT_EQ(precedence(*parse("1.2.3+a"), *parse("1.2.3+b")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace kova::semver
