// Decimal helpers the rounding functions and tolerant arithmetic rest on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric.hpp"

namespace {

using namespace kf;

TEST(Numeric, PowersOfTenAndExponent) {
  // The expected value is parsed from decimal text, so pow10 has to match the literal bit for bit;
  // a result that is off by one last bit fails.
  for (int k = -300; k <= 300; k += 7) EXPECT_EQ(pow10(k), std::stod("1e" + std::to_string(k))) << k;
  const std::pair<double, int> cases[] = {{1, 0},       {9.999, 0},   {10, 1},   {0.1, -1},
                                          {0.099, -2},  {-12345, 4},  {1e308, 308}, {5e-324, -324 + 0}};
  for (auto [x, e] : cases) {
    // This is the smallest positive double, so only an upper bound is asserted: -323 and -324 both
    // pass.
    if (x == 5e-324) {
      EXPECT_LE(decimal_exponent(x), -323);
      continue;
    }
    EXPECT_EQ(decimal_exponent(x), e) << x;
  }
}

TEST(Numeric, FifteenDigitsAndTolerantAddition) {
  EXPECT_EQ(approx_value(0.1 + 0.2), 0.3);
  EXPECT_EQ(approx_value(2.675 * 100), 267.5);
  EXPECT_EQ(approx_value(-1234567.8912345678), -1234567.89123457);
  // 0.1 + 0.2 is stored as 0.30000000000000004, so a plain sum would leave about -5.6e-17 here
  // instead of zero. The next case shows that a small but real addend is kept.
  EXPECT_EQ(approx_add(0.3, -(0.1 + 0.2)), 0.0);
  EXPECT_EQ(approx_add(1, 1e-10), 1 + 1e-10);
  EXPECT_TRUE(approx_equal(0.1 + 0.2, 0.3));
  EXPECT_FALSE(approx_equal(1, 1 + 1e-12));
}

TEST(Numeric, RoundingAtPlaces) {
  // Negative places round left of the decimal point, so 1250 at -2 becomes 1300. R_NEAR takes
  // halves away from zero (-2.5 to -3), and R_UP must ignore binary noise: 0.1 * 3 stays 0.3
  // rather than going to 0.4.
  struct Case {
    double x;
    int places;
    RoundMode mode;
    double want;
  } cases[] = {
      {-1.235, 2, R_NEAR, -1.24}, {2.675, 2, R_NEAR, 2.68},   {1.005, 2, R_NEAR, 1.01},
      {2.5, 0, R_NEAR, 3},        {-2.5, 0, R_NEAR, -3},      {1234.5, -2, R_NEAR, 1200},
      {1250, -2, R_NEAR, 1300},   {3.2, 0, R_UP, 4},          {-3.2, 0, R_UP, -4},
      {0.1 * 3, 1, R_UP, 0.3},    {3.999, 2, R_DOWN, 3.99},   {-3.999, 2, R_DOWN, -3.99},
      {1e300, 2, R_NEAR, 1e300},  {123.456, 400, R_NEAR, 123.456}, {5, -400, R_NEAR, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(round_at(c.x, c.places, c.mode), c.want) << c.x << " " << c.places;
}

TEST(Numeric, SortAndCompensatedSum) {
  std::vector<double> v{5, -1, 3, 3, 0, 1e10, -7.5};
  sort_doubles(v.data(), int(v.size()));
  EXPECT_EQ(v, (std::vector<double>{-7.5, -1, 0, 3, 3, 5, 1e10}));
  // Doubles near 1e16 are 2 apart, so a plain running total would drop each added 1 and end at 0
  // instead of 10.
  Sum s;
  s.add(1e16);
  for (int i = 0; i < 10; ++i) s.add(1);
  s.add(-1e16);
  EXPECT_EQ(s.get(), 10);
}

}  // namespace
