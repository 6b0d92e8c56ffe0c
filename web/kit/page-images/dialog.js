// The "이미지로 내보내기" dialog and the button that opens it.
import { parseRange } from './limits.js';

const fill = (source, values) => String(source).replace(/\{\{(\d+)\}\}/g, (m, i) => (i < values.length ? String(values[i]) : m));

function translator(win) {
  return {
    t: (text) => win.KovaI18n?.t?.(text) ?? text,
    format: (source, values) => win.KovaI18n?.format?.(source, values) ?? fill(source, values),
  };
}

export async function openImageDialog(exporter, doc = globalThis.document) {
  const win = doc.defaultView ?? globalThis;
  const tr = translator(win);
  let list;
  try {
    list = (await exporter.sources({})).sources;
  } catch (err) {
    win.alert(tr.t(err?.message ?? String(err)));
    return null;
  }
  const el = (tag, props = {}, ...children) => {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === 'text') node.textContent = tr.t(v);
      else node.setAttribute(k, v);
    }
    node.append(...children);
    return node;
  };
  const option = (value, label) => el('option', { value, text: label });
  const dialog = el('dialog', { class: 'kova-image-dialog', 'data-i18n-ignore': '' });
  dialog.setAttribute('aria-label', tr.t('이미지로 내보내기'));
  const format = el('select', { class: 'kova-image-format' }, option('png', 'PNG'), option('svg', 'SVG'));
  const range = el('input', { type: 'text', class: 'kova-image-range', placeholder: tr.t('전체 또는 1,3-5') });
  const scale = el('select', { class: 'kova-image-scale' }, option('1', '기본'), option('2', '2배'), option('3', '3배'), option('4', '4배'));
  const cells = el('input', { type: 'text', class: 'kova-image-cells', placeholder: tr.t('사용 범위 또는 A1:F30') });
  const status = el('p', { role: 'status', 'aria-live': 'polite', class: 'kova-image-status' });
  const run = el('button', { type: 'button', class: 'kova-image-export', text: '내보내기' });
  const close = el('button', { type: 'button', class: 'kova-image-close', text: '닫기' });
  const count = el('p', { class: 'kova-image-count' });
  count.textContent = tr.format('{{0}}개 · 여러 이미지는 ZIP으로 저장합니다.', [list.length]);
  dialog.append(el('h2', { text: '이미지로 내보내기' }), count, el('label', {}, format), el('label', {}, range), el('label', {}, scale));
  if (exporter.product === 'spread') dialog.append(el('label', {}, cells));
  dialog.append(status, el('div', { class: 'kova-image-buttons' }, run, close));

  let running = null;
  run.addEventListener('click', async () => {
    if (running) return;
    running = new AbortController();
    run.disabled = true;
    try {
      const options = {
        format: format.value,
        scale: Number(scale.value),
        indexes: parseRange(range.value, list.length).map((i) => list[i].index),
        signal: running.signal,
        onProgress: ({ completed, total }) => {
          status.textContent = tr.format('{{0}} / {{1}} 완료', [completed, total]);
        },
      };
      if (exporter.product === 'spread' && cells.value.trim() !== '') options.range = cells.value.trim();
      const saved = await exporter.download(options);
      status.textContent = tr.format('{{0}}개 이미지를 저장했습니다.', [saved.count]);
    } catch (err) {
      status.textContent = tr.t(err?.message ?? String(err));
    } finally {
      running = null;
      run.disabled = false;
    }
  });
  close.addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => {
    running?.abort();
    dialog.remove();
  });
  doc.body.append(dialog);
  dialog.showModal();
  return dialog;
}

export function installImageButton(exporter, parent) {
  if (!parent) throw new Error('이미지 내보내기 버튼 위치를 찾지 못했습니다.');
  const doc = parent.ownerDocument;
  const tr = translator(doc.defaultView ?? globalThis);
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = 'kova-image-button';
  button.textContent = tr.t('이미지로 내보내기');
  button.title = tr.t('SVG 또는 PNG로 페이지를 저장');
  button.addEventListener('click', () => exporter.openDialog());
  parent.append(button);
  return button;
}
