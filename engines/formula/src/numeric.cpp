/*
 * Scales by table-held powers of ten to find decimal exponents and to round, and sorts in place.
 * decimal_exponent feeds approx_value, and round_at passes its scaled value through approx_value
 * before picking an integer, so that binary noise does not decide a rounding.
 */
#include "numeric.hpp"

namespace kf {

#include "pow10_table.inc"

double pow10(int k) {
  if (k >= 0) return k <= 308 ? kPow10[k] : 1.0 / 0.0;
  return -k <= 323 ? kPow10Neg[-k] : 0.0;
}

int decimal_exponent(double x) {
  double a = fabs_(x);
  // Binary exponent times log10(2) lands within one of the answer.
  unsigned long long bits = __builtin_bit_cast(unsigned long long, a);
  int e2 = int((bits >> 52) & 0x7ff) - 1023;
  if (e2 == -1023) e2 = -1074;  // subnormal: rough is fine, the loops correct it
  // For 1000, e2 is 9 and the estimate is floor(2.709) = 2; the second loop then raises it to 3.
  int e = int(floor_(e2 * 0.30102999566398120));
  if (e < -323) e = -323;
  if (e > 308) e = 308;
  while (e > -323 && a < pow10(e)) --e;
  while (e < 308 && a >= pow10(e + 1)) ++e;
  return e;
}

double approx_value(double x) {
  if (x == 0 || !finite_(x)) return x;
  int e = decimal_exponent(x);
  // Scales to 15 digits before the point: 1234.5 has e = 3, so s = 11.
  int s = 14 - e;
  double a = fabs_(x);
  double r;
  if (s >= 0) {
    if (s > 308) return x;
    double m = a * pow10(s);
    if (!finite_(m)) return x;
    r = floor_(m + 0.5) / pow10(s);
  } else {
    double m = a / pow10(-s);
    r = floor_(m + 0.5) * pow10(-s);
  }
  return x < 0 ? -r : r;
}

double round_at(double x, int places, RoundMode mode) {
  if (!finite_(x)) return x;
  if (places > 308) return x;
  if (places < -308) return 0;
  double a = fabs_(x);
  double y = places >= 0 ? a * pow10(places) : a / pow10(-places);
  if (!finite_(y)) return x;
  // Beyond 2^52 every double is already an integer at this scale.
  if (y >= 4503599627370496.0) return x;
  // 1.005 at 2 places scales to 100.49999999999999; restoring 100.5 first makes the result 1.01
  // and not 1.
  y = approx_value(y);
  double r = mode == R_NEAR ? floor_(y + 0.5) : mode == R_UP ? ceil_(y) : floor_(y);
  r = places >= 0 ? r / pow10(places) : r * pow10(-places);
  return x < 0 ? -r : r;
}

void sort_doubles(double* a, int n) {
  // Heap sort: no recursion and no extra memory.
  auto sift = [a](int i, int len) {
    for (;;) {
      int l = 2 * i + 1;
      if (l >= len) return;
      int m = l + 1 < len && a[l + 1] > a[l] ? l + 1 : l;
      if (!(a[m] > a[i])) return;
      double t = a[m];
      a[m] = a[i];
      a[i] = t;
      i = m;
    }
  };
  for (int i = n / 2 - 1; i >= 0; --i) sift(i, n);
  // The root is the largest value left, so each pass moves it behind the shrinking heap.
  for (int end = n - 1; end > 0; --end) {
    double t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift(0, end);
  }
}

}  // namespace kf
