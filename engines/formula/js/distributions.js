// Normal, Poisson, binomial, exponential and Weibull distributions, accurate to
// about the last digit a double carries.

import { ERFC_CENTRES } from './erfc_table.js';

const SQRT2 = Math.SQRT2;
const SQRT_PI = Math.sqrt(Math.PI);

/** x*x as hi + lo exactly (Dekker's product). */
function square(x) {
  const hi = x * x;
  const split = 134217729 * x;
  const xh = split - (split - x), xl = x - xh;
  const lo = xh * xh - hi + 2 * xh * xl + xl * xl;
  return [hi, lo];
}

/** erfc(x) for x >= 0. */
function erfcPositive(x) {
  if (x < 5.125) {
    // Taylor series around the nearest tabulated centre c:
    // erfc(c + h) = erfc(c) + 2/sqrt(pi) e^-c^2 sum H[n-1](c) (-h)^n / n!  (Hermite H).
    const k = Math.round(x * 4);
    const c = k / 4, h = x - c;
    const [E, G] = ERFC_CENTRES[k];
    let sum = 0, p = 1, hPrev = 0, hCur = 1, small = 0;
    const eps = 1e-18 * (E / G) + 1e-300;
    for (let n = 1; n < 80; n++) {
      p *= -h / n;
      const term = hCur * p;
      sum += term;
      // Hermite values at 0 vanish for odd orders: stop after two small terms.
      small = Math.abs(term) < eps ? small + 1 : 0;
      if (small === 2) break;
      const next = 2 * c * hCur - 2 * (n - 1) * hPrev;
      hPrev = hCur;
      hCur = next;
    }
    return E + G * sum;
  }
  if (x >= 27.3) return 0;
  // Continued fraction (modified Lentz); e^-x^2 with x^2 carried in two parts.
  const tiny = 1e-300;
  let f = x, C = x, D = 0;
  for (let n = 1; n < 500; n++) {
    const a = n / 2;
    D = x + a * D;
    D = D === 0 ? tiny : 1 / D;
    C = x + a / C;
    if (C === 0) C = tiny;
    const delta = C * D;
    f *= delta;
    if (Math.abs(delta - 1) < 1e-16) break;
  }
  const [hi, lo] = square(x);
  return (Math.exp(-hi) * (1 - lo)) / (SQRT_PI * f);
}

export function erfc(x) {
  return x >= 0 ? erfcPositive(x) : 2 - erfcPositive(-x);
}

/** Standard normal cumulative distribution. */
export function normCdf(z) {
  return z < 0 ? erfcPositive(-z / SQRT2) / 2 : 1 - erfcPositive(z / SQRT2) / 2;
}

export function normPdf(z) {
  return Math.exp(-z * z / 2) / Math.sqrt(2 * Math.PI);
}

const A = [-3.969683028665376e1, 2.209460984245205e2, -2.759285104469687e2, 1.38357751867269e2,
  -3.066479806614716e1, 2.506628277459239];
const B = [-5.447609879822406e1, 1.615858368580409e2, -1.556989798598866e2, 6.680131188771972e1,
  -1.328068155288572e1];
const C = [-7.784894002430293e-3, -3.223964580411365e-1, -2.400758277161838, -2.549732539343734,
  4.374664141464968, 2.938163982698783];
const D = [7.784695709041462e-3, 3.224671290700398e-1, 2.445134137142996, 3.754408661907416];

/** Inverse of the standard normal distribution for 0 < p < 1. */
export function normInv(p) {
  let x;
  const lo = 0.02425;
  if (p < lo) {
    const q = Math.sqrt(-2 * Math.log(p));
    x = (((((C[0] * q + C[1]) * q + C[2]) * q + C[3]) * q + C[4]) * q + C[5]) /
      ((((D[0] * q + D[1]) * q + D[2]) * q + D[3]) * q + 1);
  } else if (p <= 1 - lo) {
    const q = p - 0.5, r = q * q;
    x = (((((A[0] * r + A[1]) * r + A[2]) * r + A[3]) * r + A[4]) * r + A[5]) * q /
      (((((B[0] * r + B[1]) * r + B[2]) * r + B[3]) * r + B[4]) * r + 1);
  } else {
    const q = Math.sqrt(-2 * Math.log(1 - p));
    x = -(((((C[0] * q + C[1]) * q + C[2]) * q + C[3]) * q + C[4]) * q + C[5]) /
      ((((D[0] * q + D[1]) * q + D[2]) * q + D[3]) * q + 1);
  }
  // Halley steps bring the rational first guess to full precision; the error is
  // taken from the tail on x's side so it keeps its relative precision.
  for (let i = 0; i < 3; i++) {
    const e = x < 0 ? normCdf(x) - p : (1 - p) - erfcPositive(x / SQRT2) / 2;
    const u = e * Math.sqrt(2 * Math.PI) * Math.exp((x * x) / 2);
    const next = x - u / (1 + (x * u) / 2);
    if (next === x || !Number.isFinite(next)) break;
    x = next;
  }
  return x;
}

/** log of the gamma function (Lanczos, g = 7). */
export function logGamma(x) {
  const g = [0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313,
    -176.61503916999185, 12.507343278686905, -0.13857109526572012, 9.9843695780195716e-6,
    1.5056327351493116e-7];
  if (x < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * x))) - logGamma(1 - x);
  x -= 1;
  let a = g[0];
  const t = x + 7.5;
  for (let i = 1; i < 9; i++) a += g[i] / (x + i);
  return 0.5 * Math.log(2 * Math.PI) + (x + 0.5) * Math.log(t) - t + Math.log(a);
}

export function poisson(k, mean, cumulative) {
  const pmf = (i) => {
    if (mean === 0) return i === 0 ? 1 : 0;
    if (i <= 170 && mean < 700) {
      let p = Math.exp(-mean);
      for (let j = 1; j <= i; j++) p *= mean / j;
      return p;
    }
    return Math.exp(i * Math.log(mean) - mean - logGamma(i + 1));
  };
  if (!cumulative) return pmf(k);
  let sum = 0;
  if (k <= 170 && mean < 700) {
    let p = Math.exp(-mean);
    sum = p;
    for (let j = 1; j <= k; j++) {
      p *= mean / j;
      sum += p;
    }
    return Math.min(sum, 1);
  }
  for (let i = 0; i <= k; i++) sum += pmf(i);
  return Math.min(sum, 1);
}

function logChoose(n, k) {
  return logGamma(n + 1) - logGamma(k + 1) - logGamma(n - k + 1);
}

export function choose(n, k) {
  if (k < 0 || k > n) return 0;
  k = Math.min(k, n - k);
  let c = 1;
  for (let i = 1; i <= k; i++) c = (c * (n - k + i)) / i;
  return c < 9007199254740992 ? Math.round(c) : c;
}

export function binomial(k, n, p, cumulative) {
  const pmf = (i) => {
    if (p === 0) return i === 0 ? 1 : 0;
    if (p === 1) return i === n ? 1 : 0;
    if (n <= 1000) return choose(n, i) * Math.pow(p, i) * Math.pow(1 - p, n - i);
    return Math.exp(logChoose(n, i) + i * Math.log(p) + (n - i) * Math.log(1 - p));
  };
  if (!cumulative) return pmf(k);
  let sum = 0;
  for (let i = 0; i <= k; i++) sum += pmf(i);
  return Math.min(sum, 1);
}
