// A small suite shell for bridge tests: window.KovaSuiteTabs with the members the bridge uses,
// and stub editors. Each editor holds a text; its Save button (title "저장 (Ctrl+S)") downloads
// the text through a link inside its host and, like the real editors, then calls itself saved.
(() => {
  const ENGINES = { docx: ['writer', 'writer'], xlsx: ['spread', 'spread'], pptx: ['slides', 'present'], pdf: ['pdf', 'pdf'] };
  const BLANK = { writer: '새 문서.docx', spread: '새 통합 문서.xlsx', slides: '새 프레젠테이션.pptx', pdf: 'PDF' };
  const RAIL_ENGINE = { writer: 'writer', spread: 'spread', present: 'slides', pdf: 'pdf' };
  const stage = document.getElementById('stage');
  const tabs = [];
  const listeners = new Set();
  let active = null;
  let counter = 0;
  let gate = null;
  let popOut = null;
  const log = [];

  const snapshot = () => {
    const front = tabs.find((t) => t.key === active);
    return {
      active: front ? front.id : null,
      activeKey: front ? front.key : null,
      rail: front ? front.rail : 'home',
      title: front ? front.name : '',
      dirty: front ? front.dirty : false,
      tabs: tabs.map(({ key, id, rail, name, dirty, pristine }) => ({ key, id, rail, name, dirty, loading: false, failed: false, pristine })),
    };
  };
  const tell = () => {
    const snap = snapshot();
    for (const fn of [...listeners]) fn(snap);
  };

  function download(tab, { name = tab.name, inside = true, mark = false, intent } = {}) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([tab.text], { type: 'text/plain' }));
    a.download = name;
    if (mark) a.setAttribute('data-doc-tab', tab.key);
    if (intent) a.setAttribute('data-kova-save', intent);
    if (inside) tab.el.appendChild(a);
    a.click();
    a.remove();
    // The fault the bridge guards against: the editor calls itself saved when it hands out the file.
    tab.dirty = false;
    tell();
  }

  function makeTab(id, rail, name, text, pristine) {
    const key = `t${++counter}`;
    const el = document.createElement('div');
    el.className = 'editor-host';
    el.id = `editor-${key}`;
    el.dataset.editor = id;
    el.dataset.app = rail;
    el.dataset.docTab = key;
    el.inert = true;
    const save = document.createElement('button');
    save.title = '저장 (Ctrl+S)';
    save.textContent = 'S';
    const tab = { key, id, rail, name, text, dirty: false, pristine, el };
    save.addEventListener('click', () => download(tab));
    el.appendChild(save);
    stage.appendChild(el);
    tabs.push(tab);
    activate(key);
    return tab;
  }

  function activate(key) {
    active = tabs.some((t) => t.key === key) ? key : null;
    for (const t of tabs) {
      t.el.inert = t.key !== active;
      t.el.hidden = t.key !== active;
    }
    tell();
  }

  async function open(file) {
    const ext = file.name.split('.').pop().toLowerCase();
    const row = ENGINES[ext];
    if (!row) return false;
    const text = await file.text();
    return makeTab(row[0], row[1], file.name, text, false).key;
  }

  async function newDocument(target) {
    const id = RAIL_ENGINE[target] || target;
    const rail = Object.keys(RAIL_ENGINE).find((r) => RAIL_ENGINE[r] === id) || 'writer';
    if (gate) {
      try {
        if (gate({ kind: 'new', target: id, rail })) return false;
      } catch (err) {
        console.warn(err);
      }
    }
    return makeTab(id, rail, BLANK[id], '', true).key;
  }

  async function close(key, options = {}) {
    const i = tabs.findIndex((t) => t.key === key);
    if (i < 0) return false;
    log.push(['close', key, !!options.force]);
    if (tabs[i].dirty && !options.force) return false;
    const [tab] = tabs.splice(i, 1);
    tab.el.remove();
    if (active === key) activate(tabs[i]?.key ?? tabs[i - 1]?.key ?? null);
    else tell();
    return true;
  }

  window.KovaSuiteTabs = Object.freeze({
    version: 1,
    snapshot,
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    activate(key) {
      log.push(['activate', key]);
      activate(key);
    },
    close,
    open,
    newDocument,
    home: () => activate(null),
    setGate(fn) {
      gate = typeof fn === 'function' ? fn : null;
    },
    setPopOut(fn) {
      popOut = typeof fn === 'function' ? fn : null;
    },
  });

  // How the bridge's saves ended, as the shell hears them.
  const saved = [];
  document.addEventListener('kova-app-saved', (e) => saved.push(e.detail));

  // What the tests drive.
  window.__stub = {
    log,
    saved,
    tabs,
    get popOut() {
      return popOut;
    },
    get gate() {
      return gate;
    },
    edit(key, text) {
      const tab = tabs.find((t) => t.key === key);
      tab.text = text;
      tab.dirty = true;
      tab.pristine = false;
      tell();
    },
    download(key, options) {
      download(tabs.find((t) => t.key === key), options);
    },
  };
})();
