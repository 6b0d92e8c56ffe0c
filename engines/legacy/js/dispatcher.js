// Message dispatcher of the legacy converter worker. It follows the
// emscripten start-up script, which defines the factory KovaLegacyCore; the
// converter program, once started, defines kovaConvert and kovaRecoveryBundle.
(() => {
  'use strict';

  let ready = false;
  let starting = false;
  let stopped = null;  // text of the failure that ended the program
  let busy = false;    // an operation is running inside the module
  let pendingFatal = null;

  const post = (message, transfer) => self.postMessage(message, transfer || []);
  const errorText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  function fatal(text) {
    if (stopped !== null) return;
    stopped = text;
    post({ fatal: text });
  }

  async function init(msg) {
    if (ready || starting) {
      post({ id: msg.id, error: 'WASM already initialized' });
      return;
    }
    starting = true;
    try {
      const wasm = msg.wasm;
      let instantiateFailed;
      const failed = new Promise((_, reject) => { instantiateFailed = reject; });
      const started = KovaLegacyCore({
        instantiateWasm(imports, done) {
          WebAssembly.instantiate(wasm, imports).then((r) => done(r.instance, r.module), instantiateFailed);
          return {};
        },
        onAbort(what) {
          const text = 'converter stopped: ' + String(what);
          // Within an operation, its own answer goes first.
          if (busy) pendingFatal = text;
          else if (ready) fatal(text);
        },
        print() {},
        printErr() {},
      });
      await Promise.race([started, failed]);
      if (typeof self.kovaConvert !== 'function' || typeof self.kovaRecoveryBundle !== 'function') {
        starting = false;
        post({ id: msg.id, error: 'converter bridge did not initialize: kovaConvert is missing' });
        return;
      }
      ready = true;
      post({ id: msg.id, ready: true });
    } catch (e) {
      starting = false;
      post({ id: msg.id, error: errorText(e) });
    }
  }

  function convert(msg) {
    const options = msg.options == null ? {} : msg.options;
    const result = self.kovaConvert(msg.bytes, JSON.stringify(options));
    const answer = { id: msg.id };
    const transfer = [];
    if (result.bytes && result.bytes.length) {
      answer.bytes = result.bytes;
      transfer.push(result.bytes.buffer);
    }
    if (typeof result.report === 'string') answer.report = JSON.parse(result.report);
    if (result.error !== undefined) answer.error = result.error;
    post(answer, transfer);
  }

  function bundle(msg) {
    if (!(msg.original instanceof Uint8Array) || !(msg.output instanceof Uint8Array)) {
      post({ id: msg.id, error: 'original/output must be Uint8Array' });
      return;
    }
    const result = self.kovaRecoveryBundle(msg.original, msg.output, JSON.stringify(msg.report == null ? {} : msg.report));
    if (result.error !== undefined) post({ id: msg.id, error: result.error });
    else post({ id: msg.id, bytes: result.bytes }, [result.bytes.buffer]);
  }

  self.onmessage = (event) => {
    const msg = event.data || {};
    if (msg.op === 'init') {
      init(msg);
      return;
    }
    if (!ready) {
      post({ id: msg.id, error: 'WASM is not ready' });
      return;
    }
    if (stopped !== null) {
      post({ id: msg.id, error: stopped });
      return;
    }
    busy = true;
    try {
      if (msg.op === 'convert') convert(msg);
      else if (msg.op === 'bundle') bundle(msg);
      else post({ id: msg.id, error: 'Unknown operation' });
    } catch (e) {
      post({ id: msg.id, error: errorText(e) });
      // A trap leaves the module's memory in an unknown state: end it.
      if (e instanceof WebAssembly.RuntimeError && pendingFatal === null) pendingFatal = 'converter stopped: ' + errorText(e);
    } finally {
      busy = false;
      if (pendingFatal !== null) fatal(pendingFatal);
    }
  };
})();
