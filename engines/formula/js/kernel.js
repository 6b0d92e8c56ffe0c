// Loads the formula kernel module and binds its imports to a host object.
// Values cross as (number, kind) pairs; texts and arrays live in tables here
// and cross as ids. Formula texts are written above __heap_base at a running
// offset that nested evaluations push and pop.

import { K, KError, Grid, err } from './values.js';
import { compareValues, matchCriterion, lookupEquals, lookupOrder, textToNumber, textToLogical } from './compare.js';
import { toText } from './values.js';

const PAGE = 65536;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function toBytes(source) {
  if (typeof source === 'string') {
    const bin = atob(source);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }
  return source;
}

/**
 * @param {Uint8Array|ArrayBuffer|string|WebAssembly.Module} source module bytes, base64 text or a module
 * @param {object} host cell(name,row,col), visibility(name,row,col), scalar(id,args), sequence(args,argc),
 *   array(mode, area1, area2, x, y, z); names are '' for the formula's own sheet
 */
export async function loadKernel(source, host) {
  const module = source instanceof WebAssembly.Module ? source : await WebAssembly.compile(toBytes(source));
  const k = new Kernel(host);
  k.module = module;
  k.env = k.imports();
  k.attach(await WebAssembly.instantiate(module, { env: k.env }));
  return k;
}

export class Kernel {
  constructor(host) {
    this.host = host;
    this.texts = [];
    this.textIds = new Map();
    this.arrays = [];
    this.lastKind = 0;
    this.offset = 0;
    this.nameCache = { ptr: -1, len: -1, bytes: new Uint8Array(0), name: '' };
  }

  attach(instance) {
    this.exports = instance.exports;
    this.memory = instance.exports.memory;
    this.base = instance.exports.__heap_base.value;
    this.u8 = new Uint8Array(this.memory.buffer);
    this.abi = instance.exports.abi_version();
  }

  /** Clears the text and array tables (at the start of a recalculation). */
  resetTables() {
    this.texts.length = 0;
    this.textIds.clear();
    this.arrays.length = 0;
  }

  /** Evaluates a formula text; returns a host value (Grid for arrays). */
  evaluate(text) {
    const saved = this.offset;
    const len = this.write(text);
    this.offset += len + 16;
    try {
      const v = this.exports.evaluate(this.base + saved, len);
      return this.fromWasm(v, this.exports.kind());
    } catch (e) {
      // A trap or a host exception unwound the module without restoring its stack
      // pointer: the outermost call starts over with a fresh instance.
      if (saved === 0) this.restart();
      throw e;
    } finally {
      this.offset = saved;
    }
  }

  restart() {
    this.attach(new WebAssembly.Instance(this.module, { env: this.env }));
    this.restarts = (this.restarts ?? 0) + 1;
  }

  /** Checks a formula without reading cells; returns a kind (0 and 10 mean valid). */
  validate(text) {
    const saved = this.offset;
    const len = this.write(text);
    this.offset += len + 16;
    try {
      return this.exports.validate(this.base + saved, len);
    } finally {
      this.offset = saved;
    }
  }

  write(text) {
    const at = this.base + this.offset;
    const need = at + text.length * 3 + 16;
    if (need > this.u8.length) {
      this.memory.grow(Math.ceil((need - this.u8.length) / PAGE));
      this.u8 = new Uint8Array(this.memory.buffer);
    }
    const u8 = this.u8;
    const n = text.length;
    for (let i = 0; i < n; i++) {
      const c = text.charCodeAt(i);
      if (c > 127) return encoder.encodeInto(text, u8.subarray(at)).written;
      u8[at + i] = c;
    }
    return n;
  }

  intern(s) {
    let id = this.textIds.get(s);
    if (id === undefined) {
      id = this.texts.length;
      this.texts.push(s);
      this.textIds.set(s, id);
    }
    return id;
  }

  /** Host value to the number half of a pair; the kind goes to lastKind. */
  put(v) {
    switch (typeof v) {
      case 'number':
        this.lastKind = K.NUM;
        return v;
      case 'string':
        this.lastKind = K.TEXT;
        return this.intern(v);
      case 'boolean':
        this.lastKind = K.BOOL;
        return v ? 1 : 0;
      default:
        if (v === null || v === undefined) {
          this.lastKind = K.EMPTY;
          return 0;
        }
        if (v instanceof KError) {
          this.lastKind = v.k;
          return 0;
        }
        if (v instanceof Grid) {
          this.lastKind = K.ARRAY;
          this.arrays.push(v);
          return this.arrays.length - 1;
        }
        this.lastKind = K.VALUE;
        return 0;
    }
  }

  fromWasm(v, k) {
    switch (k) {
      case K.NUM: return v;
      case K.TEXT: return this.texts[v];
      case K.BOOL: return v !== 0;
      case K.EMPTY: return null;
      case K.ARRAY: return this.arrays[v];
      default: return err(k);
    }
  }

  readText(ptr, len, quote) {
    const u8 = this.u8;
    let s = '';
    let ascii = true;
    for (let i = 0; i < len; i++) {
      if (u8[ptr + i] > 127) {
        ascii = false;
        break;
      }
    }
    if (ascii) {
      for (let i = 0; i < len; i++) s += String.fromCharCode(u8[ptr + i]);
    } else {
      s = decoder.decode(u8.subarray(ptr, ptr + len));
    }
    if (s.indexOf(quote) >= 0) s = s.split(quote + quote).join(quote);
    return s;
  }

  sheetName(ptr, len) {
    if (len === 0) return '';
    const c = this.nameCache;
    if (c.len === len) {
      const u8 = this.u8;
      let same = true;
      for (let i = 0; i < len; i++) {
        if (u8[ptr + i] !== c.bytes[i]) {
          same = false;
          break;
        }
      }
      if (same) return c.name;
    }
    c.len = len;
    c.bytes = this.u8.slice(ptr, ptr + len);
    c.name = this.readText(ptr, len, "'");
    return c.name;
  }

  imports() {
    const host = this.host;
    const self = this;
    const value = (v, k) => self.fromWasm(v, k);
    return {
      cell(ptr, len, row, col) {
        return self.put(host.cell(self.sheetName(ptr, len), row, col));
      },
      cell_kind() {
        return self.lastKind;
      },
      visibility(ptr, len, row, col) {
        return host.visibility(self.sheetName(ptr, len), row, col);
      },
      text(ptr, len) {
        return self.intern(self.readText(ptr, len, '"'));
      },
      number(id) {
        return textToNumber(self.texts[id]);
      },
      logical(id) {
        return textToLogical(self.texts[id]);
      },
      compare(a, ka, b, kb) {
        return compareValues(value(a, ka), value(b, kb));
      },
      match(a, ka, b, kb, mode) {
        const x = value(a, ka), y = value(b, kb);
        if (mode === 0) return matchCriterion(x, y, host.date1904);
        if (mode === 1) return lookupEquals(x, y) ? 1 : 0;
        return lookupOrder(x, y);
      },
      concat(a, ka, b, kb) {
        return self.intern(toText(value(a, ka)) + toText(value(b, kb)));
      },
      scalar(id, a1, k1, a2, k2, a3, k3, a4, k4, a5, k5, a6, k6, argc) {
        const all = [value(a1, k1), value(a2, k2), value(a3, k3), value(a4, k4), value(a5, k5), value(a6, k6)];
        return self.put(host.scalar(id, all.slice(0, argc)));
      },
      sequence(r, kr, c, kc, s, ks, t, kt, argc) {
        const args = [value(r, kr), value(c, kc), value(s, ks), value(t, kt)].slice(0, argc);
        return self.put(host.sequence(args));
      },
      array(mode, p1, l1, r1, c1, h1, w1, p2, l2, r2, c2, h2, w2, x, kx, y, ky, z, kz) {
        const a1 = { sheet: self.sheetName(p1, l1), r1, c1, r2: r1 + h1 - 1, c2: c1 + w1 - 1 };
        const a2 = h2 > 0 ? { sheet: self.sheetName(p2, l2), r1: r2, c1: c2, r2: r2 + h2 - 1, c2: c2 + w2 - 1 } : null;
        return self.put(host.array(mode, a1, a2, value(x, kx), value(y, ky), value(z, kz)));
      },
      pow: Math.pow,
    };
  }
}

