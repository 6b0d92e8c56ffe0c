// The cell-format dialog: font name (with the shared font list), size and the font styles of the
// selection. Resolves with the style members that changed, or null when cancelled.
import { attachFontList, validFontName } from './fonts.js';

export function openFormatDialog({ doc, host, t, style, defaultFont, fonts, connection, used, track }) {
  return new Promise((resolve) => {
    const el = (tag, cls, text) => {
      const n = doc.createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    };
    const dialog = el('dialog', 'tv-dialog tv-format-dialog');
    dialog.setAttribute('aria-label', t('셀 서식'));
    dialog.append(el('h2', null, t('셀 서식')));

    const fontRow = el('label', 'tv-field tv-field-font');
    fontRow.append(el('span', null, t('글꼴')));
    const fontWrap = el('div', 'tv-font-wrap');
    const fontInput = el('input', 'tv-font-input');
    fontInput.value = style.fontName ?? defaultFont;
    fontWrap.append(fontInput);
    fontRow.append(fontWrap);

    const sizeRow = el('label', 'tv-field');
    sizeRow.append(el('span', null, t('크기')));
    const sizeInput = el('input', 'tv-size-input');
    sizeInput.type = 'number';
    sizeInput.min = '6';
    sizeInput.max = '72';
    sizeInput.step = '0.5';
    sizeInput.value = String(style.fontSize ?? 11);
    sizeRow.append(sizeInput);

    const checks = el('div', 'tv-field-checks');
    const boxes = {};
    for (const [member, label] of [['bold', '굵게'], ['italic', '기울임꼴'], ['underline', '밑줄'], ['strike', '취소선']]) {
      const l = el('label');
      const box = el('input');
      box.type = 'checkbox';
      box.dataset.member = member;
      box.checked = member === 'underline' ? !!style.underline && style.underline !== 'none' : !!style[member];
      boxes[member] = box;
      l.append(box, ` ${t(label)}`);
      checks.append(l);
    }
    const problem = el('p', 'tv-field-error');
    problem.hidden = true;
    problem.setAttribute('role', 'alert');

    const row = el('div', 'tv-dialog-buttons');
    const ok = el('button', 'tv-primary', t('확인'));
    ok.type = 'button';
    ok.dataset.value = 'ok';
    const cancel = el('button', null, t('취소'));
    cancel.type = 'button';
    cancel.dataset.value = 'cancel';
    row.append(ok, cancel);
    dialog.append(fontRow, sizeRow, checks, problem, row);

    let settled = false;
    const done = (value) => {
      if (settled) return;
      settled = true;
      untrack?.();
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(value);
    };
    const fontList = attachFontList({ doc, input: fontInput, t, fonts, connection, used, onPick: () => {}, inline: true });
    const untrack = track?.(fontList);

    ok.addEventListener('click', () => {
      const name = fontInput.value.trim();
      const size = Number(sizeInput.value);
      if (!validFontName(name)) {
        problem.textContent = t('글꼴 이름을 확인해 주세요.');
        problem.hidden = false;
        return;
      }
      if (!(size >= 6 && size <= 72)) {
        problem.textContent = t('글꼴 크기는 6에서 72 사이로 입력하세요.');
        problem.hidden = false;
        return;
      }
      const next = {};
      if (name !== (style.fontName ?? defaultFont)) next.fontName = name;
      if (size !== (style.fontSize ?? 11)) next.fontSize = size;
      for (const [member, box] of Object.entries(boxes)) {
        const was = member === 'underline' ? !!style.underline && style.underline !== 'none' : !!style[member];
        if (box.checked !== was) next[member] = member === 'underline' ? (box.checked ? 'single' : 'none') : box.checked;
      }
      done(Object.keys(next).length > 0 ? next : null);
    });
    cancel.addEventListener('click', () => done(null));
    dialog.addEventListener('cancel', (e) => {
      e.preventDefault();
      // Escape first closes an open font list.
      if (fontList.isOpen) fontList.close();
      else done(null);
    });
    dialog.addEventListener('close', () => done(null));
    host.append(dialog);
    dialog.showModal();
    fontInput.focus();
  });
}
