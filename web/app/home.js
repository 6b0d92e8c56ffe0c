// The home's editor preview: a mock window that steps through small scenes of the four editors.
// Scenes are our own constant markup (no document content), drawn from short recipes.

export const ORDER = Object.freeze(['writer', 'spread', 'present', 'pdf']);
export const STEP_MS = 4000;
const COLS = 'ABCDEFG';

/** Where the site's pictures live: "app/img/" beside the page's app/app.css link, else "/app/img/". */
export function imageBase(doc = document) {
  const href = doc.querySelector('link[rel="stylesheet"][href$="app/app.css"]')?.getAttribute('href');
  return href ? href.replace(/app\.css$/, 'img/') : '/app/img/';
}

const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

/**
 * A sheet of seven columns and ten rows from rows of cell strings. A cell's first character marks
 * it: "*" selected (may precede another mark), "#" right-aligned, "=" total, "~" alone a grey bar,
 * "%" and a number a data bar of that percentage.
 */
export function sheetMarkup(rows) {
  let html = '<table class="pv-sheet"><tr><th></th>';
  for (const c of COLS) html += `<th>${c}</th>`;
  html += '</tr>';
  for (let r = 0; r < 10; r++) {
    html += `<tr><th>${r + 1}</th>`;
    for (let c = 0; c < COLS.length; c++) {
      let text = String(rows[r]?.[c] ?? '');
      const cls = [];
      if (text.startsWith('*')) {
        cls.push('sel');
        text = text.slice(1);
      }
      let inner = esc(text.slice(1));
      if (text.startsWith('#')) cls.push('num');
      else if (text.startsWith('=')) cls.push('num', 'tot');
      else if (text === '~') inner = '<i class="pv-bar"></i>';
      else if (text.startsWith('%')) {
        const pct = Math.max(0, Math.min(100, Number(text.slice(1)) || 0));
        inner = `<i class="pv-data" style="width:${pct}%"></i><span>${pct}%</span>`;
      } else inner = esc(text);
      html += `<td${cls.length ? ` class="${cls.join(' ')}"` : ''}>${inner}</td>`;
    }
    html += '</tr>';
  }
  return `${html}</table>`;
}

const paper = (lines = 6, extra = '') => `<div class="pv-paper">${'<i></i>'.repeat(lines)}${extra}</div>`;
const card = (cls, body) => `<div class="pv-card ${cls}">${body}</div>`;
const MONTHS = [['~', '#120'], ['~', '#98'], ['~', '#143'], ['~', '#110'], ['~', '#87']];

/** Scenes per product; each gives its markup from the picture base. */
const SCENES = {
  writer: [
    () => paper(7, card('pv-comment', '<i></i><i></i>')),
    () => `<div class="pv-split"><pre class="pv-src"># KOVA\n- **Writer**\n- *Markdown*</pre>${paper(3)}</div>`,
    () => paper(3, '<div class="pv-table">' + '<i></i>'.repeat(9) + '</div><div class="pv-pic"></div>'),
    () => paper(6, card('pv-changes', '<i class="pv-ins"></i><i class="pv-del"></i>')),
    () => `<div class="pv-menu"><i></i><i></i><i></i></div>${card('pv-sheet-dlg', '<b>PDF</b><b>DOCX</b><b>HWPX</b><b>MD</b>')}`,
  ],
  spread: [
    () => `<div class="pv-fx"><b>fx</b><span>=SUM(B2:B6)</span></div>${sheetMarkup([...MONTHS, ['', '*=558']])}`,
    () => sheetMarkup([['~', '%92'], ['~', '%74'], ['~', '%61'], ['~', '%40'], ['~', '%18']]) + '<div class="pv-menu"><i></i><i></i></div>',
    () => sheetMarkup(MONTHS.map(([a, b]) => [a, `*${b}`])) + '<div class="pv-chart">' + [60, 48, 72, 55, 43].map((h) => `<i style="height:${h}%"></i>`).join('') + '</div>',
    () => sheetMarkup(MONTHS) + card('pv-sheet-dlg', '<b>PNG</b><b>SVG</b>'),
  ],
  present: [
    () => '<div class="pv-slide pv-show"><div class="pv-pie"></div><div class="pv-controls"><i></i><i></i><i></i></div></div>',
    () => `<div class="pv-thumbs">${'<i></i>'.repeat(4)}</div><div class="pv-slide"></div>${card('pv-anim', '<i></i><i></i><i></i>')}`,
    () => '<div class="pv-slide"><div class="pv-chart"><i style="height:40%"></i><i style="height:70%"></i><i style="height:55%"></i></div></div><div class="pv-notes"><i></i><i></i></div>',
    () => `<div class="pv-slide"></div>${card('pv-sheet-dlg', '<b>PDF</b>')}`,
  ],
  pdf: [
    () => paper(6, '<div class="pv-sign">K.</div>') + card('pv-pad', '<div class="pv-sign">K.</div>'),
    () => `<div class="pv-grid">${'<i></i>'.repeat(6)}</div>`,
    () => paper(4, '<div class="pv-form"><i></i><i></i></div><div class="pv-sticky"></div>') + '<div class="pv-menu"><i></i><i></i><i></i></div>',
    (base) => `<div class="pv-ocr"><img src="${esc(base)}dl-devices.svg" alt="" width="160" height="100">${card('pv-ocr-card', '<i></i><i></i><i></i>')}</div>`,
  ],
};

/** The number of scenes of a product. */
export const sceneCount = (product) => SCENES[product]?.length ?? 0;

/** The scene after (product, index): the next of the product, else the next product's first. */
export function nextScene(product, index) {
  if (index + 1 < sceneCount(product)) return { product, index: index + 1 };
  return { product: ORDER[(ORDER.indexOf(product) + 1) % ORDER.length], index: 0 };
}

/** Runs the preview in the box #ed; nothing without it. */
export function initEditorsPreview(doc = document) {
  const box = doc.getElementById('ed');
  const area = doc.getElementById('ed-scene');
  if (!box || !area) return null;
  const win = doc.defaultView;
  const base = imageBase(doc);
  const state = { product: 'writer', index: -1, hovering: false, visible: false, timer: 0 };
  const reduced = !!win.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
  area.setAttribute('data-i18n-context', 'web-preview');

  function paint() {
    box.dataset.app = state.product;
    for (const el of box.querySelectorAll('[data-ed]')) {
      const on = el.dataset.ed === state.product;
      el.classList.toggle('on', on);
      if (el.getAttribute('role') === 'tab') el.setAttribute('aria-selected', String(on));
    }
    for (const panel of box.querySelectorAll('.ed-panel')) {
      const mine = panel.dataset.for === state.product;
      panel.hidden = !mine;
      if (!mine) continue;
      for (const b of panel.querySelectorAll('[data-scene]')) {
        const on = Number(b.dataset.scene) === state.index;
        b.classList.toggle('on', on);
        b.setAttribute('aria-current', String(on));
      }
    }
    const scene = doc.createElement('div');
    scene.className = 'sc';
    scene.dataset.scene = `${state.product}-${state.index}`;
    scene.innerHTML = SCENES[state.product][state.index](base);
    area.replaceChildren(scene);
  }

  function choose(product, index) {
    if (!SCENES[product] || index < 0 || index >= sceneCount(product)) return;
    if (product === state.product && index === state.index) return;
    state.product = product;
    state.index = index;
    paint();
  }

  function arm() {
    win.clearTimeout(state.timer);
    state.timer = 0;
    if (reduced || state.hovering || !state.visible) return;
    state.timer = win.setTimeout(() => {
      const next = nextScene(state.product, state.index);
      choose(next.product, next.index);
      arm();
    }, STEP_MS);
  }

  box.addEventListener('click', (e) => {
    const tab = e.target.closest?.('[data-ed]');
    const scene = e.target.closest?.('[data-scene]');
    if (tab && box.contains(tab)) {
      choose(tab.dataset.ed, 0);
      arm();
    } else if (scene && box.contains(scene)) {
      choose(state.product, Number(scene.dataset.scene));
      arm();
    }
  });
  const point = (e) => {
    const scene = e.target.closest?.('.ed-panel [data-scene]');
    if (scene && box.contains(scene)) choose(state.product, Number(scene.dataset.scene));
  };
  box.addEventListener('mouseover', point);
  box.addEventListener('focusin', point);
  box.addEventListener('mouseenter', () => {
    state.hovering = true;
    arm();
  });
  box.addEventListener('mouseleave', () => {
    state.hovering = false;
    arm();
  });
  if (typeof win.IntersectionObserver === 'function') {
    new win.IntersectionObserver(
      (entries) => {
        for (const entry of entries) state.visible = entry.intersectionRatio >= 0.35;
        arm();
      },
      { threshold: [0, 0.35, 1] },
    ).observe(box);
  }
  choose('writer', 0);
  return { choose, get state() { return { product: state.product, index: state.index }; } };
}
