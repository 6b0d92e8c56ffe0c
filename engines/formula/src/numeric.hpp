// Floating-point helpers without a C library: decimal scaling, rounding to 15
// significant digits (the precision spreadsheets show and compare at), and the
// tolerant addition that turns cancellation residue into an exact zero.
#pragma once

namespace kf {

inline double fabs_(double x) { return __builtin_fabs(x); }
inline double floor_(double x) { return __builtin_floor(x); }
inline double ceil_(double x) { return __builtin_ceil(x); }
inline double trunc_(double x) { return __builtin_trunc(x); }
inline double sqrt_(double x) { return __builtin_sqrt(x); }
inline bool finite_(double x) { return x == x && x - x == 0; }
inline bool nan_(double x) { return x != x; }

// Truncated toward zero and clamped to int; NaN is 0.
inline int to_int(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return int(x);
}

// 10^k for |k| within the double range; exact for 0 <= k <= 22.
double pow10(int k);

// Decimal exponent e with 10^e <= |x| < 10^(e+1); x must be finite and non-zero.
int decimal_exponent(double x);

// x rounded to 15 significant digits.
double approx_value(double x);

// True when a and b differ only beyond the 15th significant digit or so.
inline bool approx_equal(double a, double b) {
  if (a == b) return true;
  if (a == 0 || b == 0) return false;
  const double e48 = 1.0 / (16777216.0 * 16777216.0);
  double d = fabs_(a - b);
  return d < fabs_(a) * e48 && d < fabs_(b) * e48;
}

// a + b, exactly zero when the operands cancel to within that precision.
inline double approx_add(double a, double b) {
  if (((a < 0 && b > 0) || (b < 0 && a > 0)) && approx_equal(a, -b)) return 0;
  return a + b;
}

inline double approx_floor(double x) { return floor_(approx_value(x)); }
inline double approx_ceil(double x) { return ceil_(approx_value(x)); }

// Round half away from zero at `places` decimals (negative: left of the point).
enum RoundMode { R_NEAR, R_UP, R_DOWN };
double round_at(double x, int places, RoundMode mode);

// Compensated running sum.
struct Sum {
  double s = 0, c = 0;
  void add(double x) {
    double t = s + x;
    if (fabs_(s) >= fabs_(x))
      c += (s - t) + x;
    else
      c += (x - t) + s;
    s = t;
  }
  double get() const { return s + c; }
};

// In-place ascending sort.
void sort_doubles(double* a, int n);

}  // namespace kf
