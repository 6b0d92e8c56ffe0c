// LoadSession: one document being opened — its consent, reading, ZIP pre-check, progress and
// cancellation.
import { openDialog } from './dialog.js';
import { markFor } from './marks.js';
import {
  METRIC_LABELS, adviceFor, consentQuestion, engineLimit, engineRefusal, formatValue, platformLimits, platformRefusal, policies,
  recommendedCeiling,
} from './policies.js';
import { runZipCheck } from './zip-run.js';

export const CANCELLED = '문서 열기를 취소했습니다.';
const CONSENT_NEEDED = '큰 문서를 열기 위한 사용자 동의가 필요합니다.';
const NOT_READABLE = 'File, ArrayBuffer 또는 Uint8Array가 필요합니다.';

export function aborted() {
  return new DOMException(CANCELLED, 'AbortError');
}

// `window` and `document` are read as free names: inside a product bundle they are the
// instance's own.
const i18n = () => (typeof window === 'undefined' ? null : window.KovaI18n ?? null);
const translate = (text) => (typeof i18n()?.t === 'function' ? i18n().t(text) : text);
const locale = () => i18n()?.locale ?? 'ko';

/** One macrotask: the dialog paints and the cancel button can be pressed. */
function nextTask() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export class LoadSession {
  #options;
  #dialog = null;
  #controller = new AbortController();
  #cancelHandlers = new Set();

  constructor(kind, name, options = {}) {
    if (!Object.hasOwn(policies, kind)) throw new TypeError('알 수 없는 문서 형식');
    this.kind = kind;
    this.name = name ? String(name) : '문서';
    this.signal = this.#controller.signal;
    this.approved = {};
    this.beyondCeiling = false;
    this.closed = false;
    this.#options = options ?? {};
    const doc = typeof document === 'undefined' ? null : document;
    if (!this.#options.headless && doc) {
      this.#dialog = openDialog({
        doc,
        host: this.#options.host,
        kind,
        name: this.name,
        title: this.#options.title ? String(this.#options.title) : '문서 열기',
        mark: markFor(kind, doc),
        onCancel: () => this.cancel(),
      });
    }
  }

  /** The dialog element, while there is one. */
  get dialog() {
    return this.#dialog?.element ?? null;
  }

  throwIfAborted() {
    if (this.signal.aborted) throw this.signal.reason;
  }

  onCancel(fn) {
    if (typeof fn !== 'function') return () => {};
    if (this.signal.aborted) {
      queueMicrotask(() => fn(this.signal.reason));
      return () => {};
    }
    this.#cancelHandlers.add(fn);
    return () => this.#cancelHandlers.delete(fn);
  }

  cancel() {
    if (this.signal.aborted) return;
    this.#controller.abort(aborted());
    const handlers = [...this.#cancelHandlers];
    this.#cancelHandlers.clear();
    for (const fn of handlers) {
      try {
        fn(this.signal.reason);
      } catch (err) {
        console.error(err);
      }
    }
  }

  /** Settles with `promise`, or rejects with the cancellation as soon as the user cancels. */
  race(promise) {
    const p = Promise.resolve(promise);
    if (this.signal.aborted) {
      p.catch(() => {});
      return Promise.reject(this.signal.reason);
    }
    return new Promise((resolve, reject) => {
      const off = this.onCancel((reason) => {
        p.catch(() => {});
        reject(reason);
      });
      p.then(
        (v) => {
          off();
          resolve(v);
        },
        (e) => {
          off();
          reject(e);
        },
      );
    });
  }

  progress(message) {
    const text = String(message ?? '');
    try {
      this.#options.onProgress?.(text);
    } catch (err) {
      console.error(err);
    }
    this.#dialog?.progress(text);
  }

  async checkpoint(message) {
    this.throwIfAborted();
    if (message !== undefined) this.progress(message);
    await nextTask();
    this.throwIfAborted();
  }

  setSize(bytes) {
    this.#dialog?.setSize(bytes);
  }

  allowance(metric) {
    const normal = policies[this.kind][metric];
    if (normal === undefined) return Infinity;
    return this.approved[metric] ?? normal;
  }

  async check(metric, value) {
    this.throwIfAborted();
    const normal = policies[this.kind][metric];
    if (normal === undefined || !(value > normal)) return;
    const label = translate(METRIC_LABELS[metric] ?? metric);
    const lang = locale();
    const show = (v) => formatValue(metric, v, lang);
    const engine = engineLimit(this.kind, metric);
    if (engine && value > engine.limit) {
      throw new Error(engineRefusal(label, show(value), translate(engine.reason), translate(adviceFor(this.kind))));
    }
    const platform = platformLimits[metric];
    if (platform !== undefined && value > platform) throw new Error(platformRefusal(label, show(value), show(platform)));
    if ((this.approved[metric] ?? -Infinity) >= value) return;

    const ceiling = recommendedCeiling(this.kind, metric, normal);
    const level = value > ceiling ? 'beyond' : 'large';
    const message = consentQuestion({ metric, level, label, value: show(value), normal: show(normal), ceiling: show(ceiling) });
    let ok;
    if (typeof this.#options.confirm === 'function') {
      ok = await this.race(this.#options.confirm(message, { kind: this.kind, metric, value, normal, ceiling, level }));
    } else if (this.#dialog) {
      try {
        ok = await this.race(this.#dialog.ask(message, level));
      } finally {
        this.#dialog?.endQuestion();
      }
    } else {
      throw new Error(CONSENT_NEEDED);
    }
    if (!ok) {
      this.cancel();
      throw this.signal.reason;
    }
    this.approved[metric] = level === 'beyond' ? Infinity : ceiling;
    if (level === 'beyond') this.beyondCeiling = true;
  }

  async read(input) {
    if (input && typeof input.arrayBuffer === 'function' && typeof input.size === 'number') {
      this.setSize(input.size);
      await this.check('file', input.size);
      await this.checkpoint('파일을 읽는 중…');
      return new Uint8Array(await this.#readBlob(input));
    }
    let bytes = null;
    if (input instanceof ArrayBuffer) bytes = new Uint8Array(input);
    else if (ArrayBuffer.isView(input)) {
      bytes = input instanceof Uint8Array ? input : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    }
    if (!bytes) throw new TypeError(NOT_READABLE);
    this.setSize(bytes.length);
    await this.check('file', bytes.length);
    await this.checkpoint('파일을 읽는 중…');
    return bytes;
  }

  #readBlob(blob) {
    if (typeof FileReader !== 'function') return this.race(blob.arrayBuffer());
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      const off = this.onCancel((reason) => {
        reader.abort();
        reject(reason);
      });
      reader.onprogress = (e) => {
        if (e.lengthComputable && e.total > 0) this.progress(`파일 읽기 ${Math.floor((e.loaded / e.total) * 100)}%`);
        else this.progress('파일을 읽는 중…');
      };
      reader.onload = () => {
        off();
        resolve(reader.result);
      };
      reader.onerror = () => {
        off();
        reject(reader.error ?? new Error('파일을 읽지 못했습니다.'));
      };
      reader.readAsArrayBuffer(blob);
    });
  }

  prepareZip(bytes, options = {}) {
    return runZipCheck(this, bytes, options);
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.#cancelHandlers.clear();
    this.#dialog?.remove();
    this.#dialog = null;
  }
}
