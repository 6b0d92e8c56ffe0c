// A product for tests of the embed runtime: it behaves like a product written for a whole page
// and records what reaches it.
const log = [];
const state = { text: '', name: '', revision: 0, saved: 0, epoch: 0 };
let worker = null;
let workerTicks = 0;

window.probeValue = Math.random();
document.addEventListener('keydown', (e) => log.push(`keydown:${e.key}`));
document.addEventListener('probe-ping', () => log.push('ping'));
addEventListener('load', () => log.push('load'));

const adapter = {
  ready: Promise.resolve(),
  formats: ['txt', 'md'],
  open(bytes, name) {
    if (name === 'broken.txt') throw new Error('probe cannot open this');
    state.text = new TextDecoder().decode(bytes);
    state.name = name;
    state.revision = 0;
    state.saved = 0;
    return { opened: name };
  },
  export: (format) => new TextEncoder().encode(format === 'md' ? `# ${state.text}` : state.text),
  info: () => ({ product: 'probe', name: state.name, saved: state.revision === state.saved, revision: state.revision }),
  read: () => ({ text: state.text }),
  selection: () => null,
  isDirty: () => state.revision !== state.saved,
  acknowledgeSaved(info) {
    if (info.nativeRevision !== state.revision) return false;
    state.saved = state.revision;
    return true;
  },
  tools: {
    'probe.type': {
      description: 'append text',
      mutating: true,
      run({ text }) {
        state.text += text;
        state.revision++;
        return { revision: state.revision };
      },
    },
  },
  native: {
    log,
    value: () => window.probeValue,
    ping: () => document.dispatchEvent(new CustomEvent('probe-ping')),
    setTitle: (t) => {
      document.title = t;
    },
    store: (k, v) => localStorage.setItem(k, v),
    load: (k) => localStorage.getItem(k),
    storageLength: () => localStorage.length,
    later(ms) {
      setTimeout(() => log.push('timer'), ms);
    },
    startWorker() {
      const src = 'setInterval(() => postMessage(1), 5);';
      worker = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
      worker.onmessage = () => workerTicks++;
    },
    workerTicks: () => workerTicks,
    rawWorker: () => worker,
    assetUrl: (name) => __kovaScope.asset(name),
    fetchText: async (name) => new TextDecoder().decode(await __kovaScope.fetchAsset(name)),
    compile: async (name) => (await __kovaScope.compileAsset(name)) instanceof WebAssembly.Module,
    addStyle(css) {
      const style = document.createElement('style');
      style.textContent = css;
      document.head.appendChild(style);
      return style;
    },
    query: (sel) => document.querySelectorAll(sel).map((el) => el.className),
  },
};

export default adapter;
