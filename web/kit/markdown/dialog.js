// The "Markdown으로 내보내기" dialog: format, page range, OCR for PDF, progress, and handing the
// Markdown to the Markdown editor through the opening router.
import { safeFileName, saveBlob } from './save.js';

const fill = (source, values) => String(source).replace(/\{\{(\d+)\}\}/g, (m, i) => (i < values.length ? String(values[i]) : m));

function translator(win) {
  return {
    t: (text) => win.KovaI18n?.t?.(text) ?? text,
    format: (source, values) => win.KovaI18n?.format?.(source, values) ?? fill(source, values),
  };
}

/** 0-based page indexes of "1,3-5" (empty: all), or null when the text is not such a list. */
export function parsePages(text) {
  const s = String(text ?? '').replace(/\s+/g, '');
  if (s === '') return undefined;
  const out = new Set();
  for (const part of s.split(',')) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(part);
    if (!m) return null;
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    if (a < 1 || b < a || b > 100_000) return null;
    for (let n = a; n <= b; n++) out.add(n - 1);
  }
  return [...out];
}

/** Opens the dialog for a converter made by create(); resolves when it closes. */
export function openMarkdownDialog(converter, config = {}, defaultFormat = 'md') {
  const doc = config.document ?? globalThis.document;
  const win = doc.defaultView ?? globalThis;
  const tr = translator(win);
  const el = (tag, props = {}, ...children) => {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === 'text') node.textContent = tr.t(v);
      else node.setAttribute(k, v);
    }
    node.append(...children);
    return node;
  };
  const radio = (value, label) => {
    const input = el('input', { type: 'radio', name: 'kova-md-format', value });
    input.checked = value === (defaultFormat === 'json-md' ? 'json-md' : 'md');
    return el('label', {}, input, ' ', el('span', { text: label }));
  };
  const dialog = el('dialog', { class: 'kova-md-dialog', 'data-i18n-ignore': '' });
  dialog.setAttribute('aria-label', tr.t('Markdown으로 내보내기'));
  const range = el('input', { type: 'text', class: 'kova-md-range', placeholder: tr.t('전체 또는 1,3-5') });
  const ocr = el('input', { type: 'checkbox', class: 'kova-md-ocr' });
  const status = el('p', { role: 'status', 'aria-live': 'polite', class: 'kova-md-status' });
  const run = el('button', { type: 'button', class: 'kova-md-export', text: '내보내기' });
  const edit = el('button', { type: 'button', class: 'kova-md-edit', text: 'Markdown 편집기에서 열기' });
  const close = el('button', { type: 'button', class: 'kova-md-close', text: '닫기' });
  dialog.append(
    el('h2', { text: 'Markdown으로 내보내기' }),
    el('fieldset', {}, el('legend', { text: '변환 방식' }), radio('md', '전체 문서 · Markdown (.md)'), radio('json-md', '페이지별 · JSON + Markdown (.json)')),
    el('label', {}, el('span', { text: '페이지 범위' }), ' ', range),
  );
  if (config.product === 'pdf') dialog.append(el('label', {}, ocr, ' ', el('span', { text: '스캔 PDF는 기기 내 문자 인식 (OCR)' })));
  dialog.append(
    el('p', { text: '표 병합은 HTML 표로, 그림은 파일 안에 포함합니다. 페이지별 결과에는 위치와 읽기 순서가 포함됩니다.' }),
    status,
    el('div', { class: 'kova-md-buttons' }, run, edit, close),
  );

  const router = () => win.KovaOfficeOpening ?? globalThis.KovaOfficeOpening;
  const format = () => dialog.querySelector('input[name="kova-md-format"]:checked')?.value ?? 'md';
  const syncEdit = () => {
    edit.hidden = !(format() === 'md' && router());
  };
  dialog.addEventListener('change', syncEdit);
  syncEdit();

  let running = null;
  const options = () => {
    const indexes = parsePages(range.value);
    if (indexes === null) throw new Error('범위 예: 1,3-5');
    running = new AbortController();
    return {
      indexes,
      signal: running.signal,
      ocr: ocr.checked,
      onProgress: ({ completed, total }) => {
        status.textContent = tr.format('{{0}} / {{1}} 변환', [completed, total]);
      },
    };
  };
  const attempt = async (job) => {
    if (running) return;
    run.disabled = edit.disabled = true;
    try {
      await job();
    } catch (err) {
      status.textContent = err?.name === 'AbortError' ? tr.t('변환을 취소했습니다.') : tr.t(err?.message ?? String(err));
    } finally {
      running = null;
      run.disabled = edit.disabled = false;
    }
  };
  run.addEventListener('click', () =>
    attempt(async () => {
      const saved = await converter.download({ ...options(), format: format() });
      status.textContent = tr.format('{{0}} 저장 완료', [saved.name]);
    }),
  );
  edit.addEventListener('click', () =>
    attempt(async () => {
      const result = await converter.convert(options());
      const name = `${safeFileName(String(result.name || 'document').replace(/\.[^.]*$/, '') || 'document')}.md`;
      const file = new File([result.markdown], name, { type: 'text/markdown;charset=utf-8' });
      // The router hands the file to the Markdown editor; a file it cannot place is saved instead.
      if (!(await router()?.route?.(file, config.product))) saveBlob(file, name, doc);
      status.textContent = tr.format('{{0}} 저장 완료', [name]);
    }),
  );
  const finish = () => {
    running?.abort();
    dialog.remove();
  };
  close.addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', finish);
  doc.body.append(dialog);
  dialog.showModal();
  return dialog;
}
