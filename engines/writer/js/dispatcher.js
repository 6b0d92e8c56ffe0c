// Engine worker dispatcher. Runs after the engine module's start-up script in the same worker
// script (the factory `KovaWriterEngine` is defined by it) and answers the page's messages one
// after another.
(function (scope) {
  'use strict';

  var MEDIA_PREFIX = 'kova-source-media:sha256:';
  var started = false;
  var ready = false;
  var chain = Promise.resolve();
  // Data URL the engine delivered -> its reference.
  var mediaIndex = new Map();

  function post(message, transfer) {
    scope.postMessage(message, transfer || []);
  }

  function errorText(err) {
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  }

  // --- SHA-256 (FIPS 180-4), for origins without the platform digest -------------------------

  var K = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);

  function sha256Bytes(bytes) {
    var h = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    var w = new Uint32Array(64);
    var length = bytes.length;
    var padded = ((length + 9 + 63) >> 6) << 6;
    var tail = new Uint8Array(padded - (length & ~63));
    tail.set(bytes.subarray(length & ~63));
    tail[length & 63] = 0x80;
    var bits = length * 8;
    var view = new DataView(tail.buffer);
    view.setUint32(tail.length - 4, bits >>> 0);
    view.setUint32(tail.length - 8, Math.floor(bits / 0x100000000));
    function block(src, at) {
      for (var i = 0; i < 16; i++) {
        w[i] = (src[at] << 24) | (src[at + 1] << 16) | (src[at + 2] << 8) | src[at + 3];
        at += 4;
      }
      for (i = 16; i < 64; i++) {
        var a = w[i - 15], b = w[i - 2];
        var s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
        var s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
      var A = h[0], B = h[1], C = h[2], D = h[3], E = h[4], F = h[5], G = h[6], H = h[7];
      for (i = 0; i < 64; i++) {
        var S1 = ((E >>> 6) | (E << 26)) ^ ((E >>> 11) | (E << 21)) ^ ((E >>> 25) | (E << 7));
        var t1 = (H + S1 + ((E & F) ^ (~E & G)) + K[i] + w[i]) | 0;
        var S0 = ((A >>> 2) | (A << 30)) ^ ((A >>> 13) | (A << 19)) ^ ((A >>> 22) | (A << 10));
        var t2 = (S0 + ((A & B) ^ (A & C) ^ (B & C))) | 0;
        H = G; G = F; F = E; E = (D + t1) | 0; D = C; C = B; B = A; A = (t1 + t2) | 0;
      }
      h[0] += A; h[1] += B; h[2] += C; h[3] += D; h[4] += E; h[5] += F; h[6] += G; h[7] += H;
    }
    var whole = length & ~63;
    for (var at = 0; at < whole; at += 64) block(bytes, at);
    for (at = 0; at < tail.length; at += 64) block(tail, at);
    var hex = '';
    for (var i = 0; i < 8; i++) hex += (h[i] >>> 0).toString(16).padStart(8, '0');
    return hex;
  }

  function toHex(buffer) {
    var bytes = new Uint8Array(buffer);
    var hex = '';
    for (var i = 0; i < bytes.length; i++) hex += bytes[i].toString(16).padStart(2, '0');
    return hex;
  }

  function digest(text) {
    var bytes = new TextEncoder().encode(text);
    var subtle = scope.crypto && scope.crypto.subtle;
    if (subtle && scope.isSecureContext !== false) {
      return subtle.digest('SHA-256', bytes).then(toHex, function () { return sha256Bytes(bytes); });
    }
    return Promise.resolve(sha256Bytes(bytes));
  }

  // --- media references ---------------------------------------------------------------------

  function collectMedia(model) {
    var found = new Set();
    var stack = [model];
    while (stack.length) {
      var value = stack.pop();
      if (Array.isArray(value)) {
        for (var i = 0; i < value.length; i++) stack.push(value[i]);
      } else if (value && typeof value === 'object') {
        for (var key in value) {
          if (!Object.prototype.hasOwnProperty.call(value, key)) continue;
          var v = value[key];
          if ((key === 'src' || key === 'preview') && typeof v === 'string') {
            if (v.startsWith('data:image/')) found.add(v);
          } else if (v && typeof v === 'object') {
            stack.push(v);
          }
        }
      }
    }
    return found;
  }

  function indexMedia(model) {
    var urls = Array.from(collectMedia(model));
    return Promise.all(urls.map(digest)).then(function (hashes) {
      var index = new Map();
      for (var i = 0; i < urls.length; i++) index.set(urls[i], MEDIA_PREFIX + hashes[i]);
      mediaIndex = index;
    });
  }

  // The model's JSON with exactly the delivered images replaced by their references.
  function transportText(model) {
    return JSON.stringify(model, function (key, value) {
      if ((key === 'src' || key === 'preview') && typeof value === 'string' && mediaIndex.has(value)) {
        return mediaIndex.get(value);
      }
      return value;
    });
  }

  // --- engine start-up ----------------------------------------------------------------------

  function fatal(err) {
    post({ type: 'fatal', error: errorText(err) });
  }

  function start(bytes) {
    if (started) return Promise.resolve();
    started = true;
    return new Promise(function (resolve) {
      var settled = false;
      function done() {
        if (!settled) {
          settled = true;
          resolve();
        }
      }
      var moduleArg = {
        instantiateWasm: function (imports, receive) {
          var instantiated = bytes instanceof WebAssembly.Module
            ? WebAssembly.instantiate(bytes, imports).then(function (instance) { receive(instance, bytes); })
            : WebAssembly.instantiate(bytes, imports).then(function (r) { receive(r.instance, r.module); });
          instantiated.catch(function (err) {
            fatal(err);
            done();
          });
          return {};
        },
        onAbort: function (what) {
          fatal(what);
          done();
        },
        print: function () {},
        printErr: function () {},
      };
      // The start-up script declares the factory at its top level; where that is not a global
      // (a module-like wrapper), the name still resolves here.
      var factory = typeof KovaWriterEngine === 'function' ? KovaWriterEngine : scope.KovaWriterEngine;
      if (typeof factory !== 'function') {
        fatal('내장 WASM 엔진 초기화 실패');
        done();
        return;
      }
      factory(moduleArg).then(function () {
        if (!scope.KovaWasm || typeof scope.KovaWasm !== 'object') {
          fatal('내장 WASM 엔진 초기화 실패');
        } else {
          ready = true;
          post({ type: 'ready', version: scope.KovaWasm.version });
        }
        done();
      }, function (err) {
        fatal(err);
        done();
      });
    });
  }

  // --- requests -----------------------------------------------------------------------------

  function parse(text) {
    return text === undefined || text === null || text === '' ? null : JSON.parse(text);
  }

  function answer(id, result) {
    if (!result || !result.ok) {
      post({
        id: id, ok: false,
        error: result ? String(result.error) : '알 수 없는 엔진 오류',
        code: result && result.code ? String(result.code) : '',
        plan: result ? parse(result.plan) : null,
      });
      return;
    }
    if (result.model !== undefined) {
      var model = JSON.parse(result.model);
      return indexMedia(model).then(function () {
        var fonts = result.embeddedFonts || [];
        var reply = { id: id, ok: true, model: model, embeddedFonts: fonts };
        if (result.reasons !== undefined) reply.reasons = parse(result.reasons);
        post(reply, fonts.map(function (f) { return f.bytes.buffer; }));
      });
    }
    if (result.plan !== undefined) {
      post({ id: id, ok: true, plan: parse(result.plan) });
      return;
    }
    var data = result.data;
    var buffer = data.byteOffset === 0 && data.byteLength === data.buffer.byteLength
      ? data.buffer : data.slice().buffer;
    post({ id: id, ok: true, bytes: buffer, report: parse(result.report) }, [buffer]);
  }

  function request(message) {
    var id = message.id;
    if (!ready) {
      post({ id: id, ok: false, error: 'WASM 엔진이 준비되지 않았습니다.' });
      return;
    }
    var engine = scope.KovaWasm;
    var payload = message.payload;
    var result;
    switch (message.action) {
      case 'new':
        result = engine.newDocument();
        break;
      case 'open':
        result = engine.open(payload instanceof ArrayBuffer ? new Uint8Array(payload)
          : new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength));
        break;
      case 'save':
        result = engine.save(transportText(payload.model), payload.mode || 'auto', payload.fonts || []);
        break;
      case 'plan':
        result = engine.planSave(transportText(payload));
        break;
      case 'original':
        result = engine.original();
        break;
      case 'allowEdit':
        result = engine.allowEdit();
        break;
      default:
        post({ id: id, ok: false, error: '알 수 없는 엔진 명령입니다.' });
        return;
    }
    return answer(id, result);
  }

  function handle(message) {
    if (message && message.type === 'initialize-embedded-engine') return start(message.bytes);
    return request(message);
  }

  scope.onmessage = function (event) {
    var message = event.data;
    chain = chain.then(function () { return handle(message); }).catch(function (err) {
      if (message && message.id !== undefined) post({ id: message.id, ok: false, error: errorText(err) });
    });
  };

  // For tests of this script outside a worker.
  scope.__kovaWriterDispatcher = { sha256: sha256Bytes, transportText: transportText };
})(typeof self !== 'undefined' ? self : globalThis);
