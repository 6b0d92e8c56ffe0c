// A product for the host-control tests: it records the input that reaches it and offers the
// product-side actions (its own print button, downloads, save-as, routing a file).
const log = [];
const record = (e) => log.push(`${e.type}${e.type.startsWith('key') ? `:${e.key}` : ''}`);
for (const type of ['keydown', 'pointerdown', 'click', 'copy', 'dragover', 'drop']) document.addEventListener(type, record);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') document.querySelector('.cp-menu').close?.();
});
document.querySelector('.cp-print').addEventListener('click', () => print());

let lastAnchor = null;
const adapter = {
  ready: Promise.resolve(),
  formats: ['txt'],
  open: () => ({}),
  export: () => new TextEncoder().encode('exported'),
  info: () => ({ product: 'controls-probe', revision: 0 }),
  read: () => ({}),
  selection: () => null,
  native: {
    log,
    openMenu: () => document.querySelector('.cp-menu').show(),
    menuOpen: () => document.querySelector('.cp-menu').open,
    download(name, text, intentAt) {
      if (intentAt !== undefined) {
        window.__kovaSaveIntent = 'save-as';
        if (intentAt !== null) window.__kovaSaveIntentAt = intentAt;
      }
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      a.download = name;
      a.click();
      URL.revokeObjectURL(a.href);
      lastAnchor = a;
    },
    anchorSave: () => lastAnchor?.getAttribute('data-kova-save') ?? null,
    intentLeft: () => '__kovaSaveIntent' in window,
    route: (name) => window.KOVA_OFFICE_ROUTE(new File(['routed'], name)).then(() => 'ok', (e) => e.message),
    postToHost: (data) => parent.postMessage(data, '*'),
    syntheticClick: () => document.querySelector('.cp-input').dispatchEvent(new MouseEvent('click', { bubbles: true })),
  },
};

export default adapter;
