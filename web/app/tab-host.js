// The element a tab's editor lives in: the mount target, the loading panel and the error panel.
import { esc, fmt, mark, t } from './ui.js';

const ROUTED_MS = 1_000;

function loadingMark(rail) {
  const kit = window.KovaDocumentLoading?.ui;
  if (typeof kit?.markHTML !== 'function') return `<span class="ld-tile">${mark(rail, 56, 'tile')}</span>`;
  if (kit.css && !document.getElementById('sdl-style')) {
    const style = document.createElement('style');
    style.id = 'sdl-style';
    style.textContent = kit.css;
    document.head.append(style);
  }
  return (
    '<div class="sdl-root sdl-anim sdl-route">' +
    `<div class="sdl-suite">${kit.markHTML('suite')}</div>` +
    `<div class="sdl-prod"><div class="sdl-breathe">${kit.markHTML(rail, { still: true })}</div></div>` +
    '</div>'
  );
}

/** Builds the host element of a tab and appends it to the stage. */
export function makeHost(tab, engine, stage) {
  const el = document.createElement('div');
  el.className = 'editor-host';
  el.id = `editor-${tab.key}`;
  el.dataset.editor = tab.id;
  el.dataset.app = engine.rail;
  el.dataset.docTab = tab.key;
  el.setAttribute('role', 'tabpanel');
  el.inert = true;
  const mountEl = document.createElement('div');
  mountEl.className = 'mount';
  const loader = document.createElement('div');
  loader.className = 'loader';
  loader.hidden = true;
  el.append(mountEl, loader);
  stage.append(el);
  Object.assign(tab, { el, mountEl, loader });
  return el;
}

function paintLoading(tab, engine) {
  tab.loader.classList.remove('is-failed');
  tab.loader.innerHTML =
    `<div class="ld-mark">${loadingMark(engine.rail)}</div>` +
    `<b class="ld-line">${fmt('{{0}} 여는 중…', esc(engine.name))}</b>` +
    '<div class="ld-bar"><i></i></div>' +
    `<small class="ld-note">${esc(t('파일은 이 브라우저 안에서만 처리합니다'))}</small>`;
}

export function showLoading(tab, engine) {
  clearTimeout(tab.loaderTimer);
  paintLoading(tab, engine);
  tab.loader.hidden = false;
  tab.loader.querySelector('.sdl-root')?.classList.remove('sdl-routed');
  tab.loaderTimer = setTimeout(() => tab.loader.querySelector('.sdl-root')?.classList.add('sdl-routed'), ROUTED_MS);
}

export function hideLoader(tab) {
  clearTimeout(tab.loaderTimer);
  tab.loader.hidden = true;
  tab.loader.replaceChildren();
}

// Failures of the editor's own code arriving (not of the document it was given).
const SITE_FAILURE = /import|module|script|fetch|chunk|load failed/i;

/**
 * The error panel: product name, the failure in red, the advice and the two buttons. `fileName`:
 * the document the tab was opening; a fault in it is told as that file's, not as a site update.
 */
export function showFailure(tab, engine, err, { retry, reload, fileName = '' }) {
  clearTimeout(tab.loaderTimer);
  const reason = err?.message ?? String(err ?? '');
  const fileFault = !!fileName && (err?.document === true || !SITE_FAILURE.test(`${err?.name ?? ''} ${reason}`));
  tab.loader.classList.add('is-failed');
  tab.loader.innerHTML =
    `<div class="ld-mark">${mark(engine.rail, 56, 'tile')}</div>` +
    `<b class="ld-line">${fileFault ? fmt('"{{0}}" 파일을 열지 못했습니다', esc(fileName)) : fmt('{{0}}를 불러오지 못했습니다', esc(engine.name))}</b>` +
    `<small class="ld-error">${esc(reason)}</small>` +
    `<small class="ld-note">${esc(fileFault ? t('파일이 손상되었거나 읽을 수 없는 내용이 있습니다. 원본 파일을 확인해 주세요.') : t('사이트가 새 버전으로 바뀌었을 수 있습니다. 고친 내용을 저장한 뒤 새로 고침해 주세요.'))}</small>` +
    '<div class="ld-acts"></div>';
  const acts = tab.loader.querySelector('.ld-acts');
  for (const [label, run, cls] of [
    [t('다시 시도'), retry, 'btn btn-line'],
    [t('새로 고침'), reload, 'btn btn-primary'],
  ]) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.textContent = label;
    b.addEventListener('click', run);
    acts.append(b);
  }
  tab.loader.hidden = false;
}
