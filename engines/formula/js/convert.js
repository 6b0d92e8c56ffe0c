// CONVERT: units by group with factors to the group's base unit, metric and
// binary prefixes, and the affine temperature scales.

const G = (group, factor, prefix = false, power = 1) => ({ group, factor, prefix, power });

const UNITS = {
  // mass, base gram
  g: G('m', 1, true), sg: G('m', 14593.902937206364), lbm: G('m', 453.59237), u: G('m', 1.66053906660e-24, true),
  ozm: G('m', 28.349523125), grain: G('m', 0.06479891), cwt: G('m', 45359.237), shweight: G('m', 45359.237),
  uk_cwt: G('m', 50802.34544), lcwt: G('m', 50802.34544), hweight: G('m', 50802.34544), stone: G('m', 6350.29318),
  ton: G('m', 907184.74), uk_ton: G('m', 1016046.9088), LTON: G('m', 1016046.9088), brton: G('m', 1016046.9088),
  // distance, base metre
  m: G('d', 1, true), mi: G('d', 1609.344), Nmi: G('d', 1852), in: G('d', 0.0254), ft: G('d', 0.3048), yd: G('d', 0.9144),
  ang: G('d', 1e-10, true), ell: G('d', 1.143), ly: G('d', 9460730472580800, true), parsec: G('d', 30856775814671916, true),
  pc: G('d', 30856775814671916, true), Picapt: G('d', 0.0254 / 72), Pica: G('d', 0.0254 / 72), pica: G('d', 0.0254 / 6),
  survey_mi: G('d', 1609.3472186944373),
  // time, base second
  yr: G('t', 31557600), day: G('t', 86400), d: G('t', 86400), hr: G('t', 3600), mn: G('t', 60), min: G('t', 60),
  sec: G('t', 1, true), s: G('t', 1, true),
  // pressure, base pascal
  Pa: G('p', 1, true), p: G('p', 1, true), atm: G('p', 101325, true), at: G('p', 101325, true),
  mmHg: G('p', 133.322387415, true), psi: G('p', 6894.757293168361), Torr: G('p', 101325 / 760),
  // force, base newton
  N: G('f', 1, true), dyn: G('f', 1e-5, true), dy: G('f', 1e-5, true), lbf: G('f', 4.4482216152605), pond: G('f', 0.00980665, true),
  // energy, base joule
  J: G('e', 1, true), e: G('e', 1e-7, true), c: G('e', 4.184, true), cal: G('e', 4.1868, true),
  eV: G('e', 1.602176634e-19, true), ev: G('e', 1.602176634e-19, true), HPh: G('e', 2684519.537696173), hh: G('e', 2684519.537696173),
  Wh: G('e', 3600, true), wh: G('e', 3600, true), flb: G('e', 1.3558179483314003), BTU: G('e', 1055.05585262), btu: G('e', 1055.05585262),
  // power, base watt
  HP: G('w', 745.6998715822702), h: G('w', 745.6998715822702), PS: G('w', 735.49875), W: G('w', 1, true), w: G('w', 1, true),
  // magnetism, base tesla
  T: G('b', 1, true), ga: G('b', 1e-4, true),
  // volume, base litre
  tsp: G('v', 0.00492892159375), tspm: G('v', 0.005), tbs: G('v', 0.01478676478125), oz: G('v', 0.0295735295625),
  cup: G('v', 0.2365882365), pt: G('v', 0.473176473), us_pt: G('v', 0.473176473), uk_pt: G('v', 0.56826125),
  qt: G('v', 0.946352946), uk_qt: G('v', 1.1365225), gal: G('v', 3.785411784), uk_gal: G('v', 4.54609),
  l: G('v', 1, true), L: G('v', 1, true), lt: G('v', 1, true), barrel: G('v', 158.987294928), bushel: G('v', 35.23907016688),
  ft3: G('v', 28.316846592), ft_3: G('v', 28.316846592), in3: G('v', 0.016387064), in_3: G('v', 0.016387064),
  yd3: G('v', 764.554857984), yd_3: G('v', 764.554857984), m3: G('v', 1000, true, 3), m_3: G('v', 1000, true, 3),
  mi3: G('v', 4168181825.440579), ang3: G('v', 1e-27, true, 3), GRT: G('v', 2831.6846592), regton: G('v', 2831.6846592),
  MTON: G('v', 1132.673863680),
  // area, base square metre
  uk_acre: G('a', 4046.8564224), us_acre: G('a', 4046.872609874252), ar: G('a', 100, true), ft2: G('a', 0.09290304),
  ft_2: G('a', 0.09290304), ha: G('a', 10000), in2: G('a', 0.00064516), in_2: G('a', 0.00064516), m2: G('a', 1, true, 2),
  m_2: G('a', 1, true, 2), Morgen: G('a', 2500), mi2: G('a', 2589988.110336), mi_2: G('a', 2589988.110336),
  Nmi2: G('a', 3429904), yd2: G('a', 0.83612736), yd_2: G('a', 0.83612736), ang2: G('a', 1e-20, true, 2),
  // information, base bit
  bit: G('i', 1, true), byte: G('i', 8, true),
  // speed, base metre per second
  admkn: G('s', 0.514773333333333), kn: G('s', 1852 / 3600), 'm/h': G('s', 1 / 3600, true), 'm/hr': G('s', 1 / 3600, true),
  'm/s': G('s', 1, true), 'm/sec': G('s', 1, true), mph: G('s', 0.44704),
};

const PREFIX = { Y: 1e24, Z: 1e21, E: 1e18, P: 1e15, T: 1e12, G: 1e9, M: 1e6, k: 1e3, h: 1e2, da: 10, e: 10, d: 0.1,
  c: 0.01, m: 1e-3, u: 1e-6, n: 1e-9, p: 1e-12, f: 1e-15, a: 1e-18, z: 1e-21, y: 1e-24 };
const BINARY = { ki: 2 ** 10, Mi: 2 ** 20, Gi: 2 ** 30, Ti: 2 ** 40, Pi: 2 ** 50, Ei: 2 ** 60, Zi: 2 ** 70, Yi: 2 ** 80 };

const TEMPS = {
  C: [1, 273.15], cel: [1, 273.15], F: [5 / 9, 459.67 * 5 / 9], fah: [5 / 9, 459.67 * 5 / 9], K: [1, 0], kel: [1, 0],
  Rank: [5 / 9, 0], Reau: [1.25, 273.15],
};

function unit(name) {
  if (UNITS[name]) return UNITS[name];
  for (const [p, f] of Object.entries(BINARY)) {
    if (name.startsWith(p) && UNITS[name.slice(p.length)]?.group === 'i') {
      const u = UNITS[name.slice(p.length)];
      return { ...u, factor: u.factor * f };
    }
  }
  for (const [p, f] of Object.entries(PREFIX)) {
    const rest = name.slice(p.length);
    const u = name.startsWith(p) && UNITS[rest];
    if (u && u.prefix) return { ...u, factor: u.factor * f ** u.power };
  }
  return null;
}

function kelvin(name, v, inverse) {
  const base = TEMPS[name] ? name : null;
  let t = base ? TEMPS[base] : null;
  let scale = 1;
  if (!t && (name.endsWith('K') || name.endsWith('kel'))) {
    const stem = name.endsWith('kel') ? 'kel' : 'K';
    const f = PREFIX[name.slice(0, -stem.length)];
    if (f) {
      t = TEMPS[stem];
      scale = f;
    }
  }
  if (!t) return null;
  const [m, o] = t;
  return inverse ? (v / scale) / m - o / m : (v * m + o) * scale;
}

/** CONVERT; null when the units are unknown or of different kinds. */
export function convert(v, from, to) {
  const tk = kelvin(from, v, false);
  if (tk !== null) {
    const out = kelvin(to, tk, true);
    return out === null ? null : out;
  }
  const a = unit(from), b = unit(to);
  if (!a || !b || a.group !== b.group) return null;
  return (v * a.factor) / b.factor;
}
