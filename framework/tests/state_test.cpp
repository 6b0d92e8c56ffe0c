/*
 * Checks StateSlots, which holds one value per type: the first value registered stays, adopting
 * fills gaps only, and reading an absent type ends the process.
 */
#include <gtest/gtest.h>

#include "state.hpp"

using kova::fw::StateSlots;

namespace {
struct Counter {
    int value = 0;
};
struct NeverRegistered {};
}  // namespace

TEST(StateSlots, ManageKeepsTheFirstValue) {
    StateSlots slots;
    slots.manage<Counter>().value = 7;
    // Returns the existing slot with its 7, not a fresh Counter with 0.
    EXPECT_EQ(slots.manage<Counter>().value, 7);
    EXPECT_EQ(slots.get<Counter>().value, 7);
    EXPECT_TRUE(slots.has<Counter>());
    EXPECT_FALSE(slots.has<NeverRegistered>());
}

TEST(StateSlots, AdoptKeepsExistingValues) {
    StateSlots a, b;
    a.manage<Counter>().value = 1;
    b.manage<Counter>().value = 2;
    b.manage<std::string>("moved");
    // Counter is in both, so `a` keeps its 1; the string is only in `b` and comes over.
    a.adopt(b);
    EXPECT_EQ(a.get<Counter>().value, 1);
    EXPECT_EQ(a.get<std::string>(), "moved");
}

TEST(StateSlotsDeathTest, ReadingAnUnregisteredSlotStopsNamingTheType) {
    StateSlots slots;
    EXPECT_DEATH(slots.get<NeverRegistered>(), "state slot read before it was registered:.*NeverRegistered");
}
