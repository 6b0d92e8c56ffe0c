// The unsaved-changes question: "save", "discard" or "cancel".

const PRIMARY = '#1263df';

/** The document's name from the page title: no "●" marks, no " - KOVA <word>" suffix. */
export function nameFromTitle(title) {
  return String(title ?? '')
    .replace(/ - KOVA \S+$/, '')
    .replace(/^\s*●\s*/, '')
    .replace(/\s*●\s*$/, '')
    .trim();
}

export function makeAsk({ win, doc, t, origins }) {
  return function askSave(name, options = {}) {
    const detach = !!options.detach;
    const shown = name || origins.current()?.name || nameFromTitle(doc.title);
    const dark = doc.documentElement.getAttribute('data-theme') === 'dark';

    const dialog = doc.createElement('dialog');
    dialog.id = 'kova-app-ask';
    dialog.setAttribute('data-i18n-ignore', '');
    Object.assign(dialog.style, {
      colorScheme: dark ? 'dark' : 'light',
      background: 'Canvas',
      color: 'CanvasText',
      border: '0',
      borderRadius: '12px',
      padding: '20px 22px',
      maxWidth: '440px',
      font: '14px/1.5 system-ui, sans-serif',
      boxShadow: '0 12px 40px rgba(0,0,0,.35)',
    });
    const heading = doc.createElement('div');
    heading.style.fontSize = '16px';
    heading.style.fontWeight = '600';
    heading.textContent = t('저장하지 않은 변경 내용이 있습니다');
    const text = doc.createElement('p');
    text.textContent = `${shown} — ${t(detach ? '저장한 뒤 새 창으로 엽니다.' : '닫기 전에 저장할까요?')}`;
    const row = doc.createElement('div');
    Object.assign(row.style, { display: 'flex', justifyContent: 'flex-end', gap: '8px' });

    const buttons = [[detach ? '저장하고 새 창으로 열기' : '저장', 'save', true]];
    if (!detach) buttons.push(['저장 안 함', 'discard', false]);
    buttons.push(['취소', 'cancel', false]);

    return new Promise((resolve) => {
      const finish = (value) => {
        if (dialog.open) dialog.close();
        dialog.remove();
        resolve(value);
      };
      for (const [label, value, primary] of buttons) {
        const b = doc.createElement('button');
        b.type = 'button';
        b.value = value;
        b.textContent = t(label);
        Object.assign(b.style, {
          padding: '7px 16px',
          borderRadius: '8px',
          border: '1px solid color-mix(in srgb, CanvasText 25%, transparent)',
          background: 'transparent',
          color: 'inherit',
          font: 'inherit',
        });
        if (primary) Object.assign(b.style, { background: PRIMARY, borderColor: PRIMARY, color: '#fff' });
        b.addEventListener('click', () => finish(value));
        row.appendChild(b);
      }
      dialog.addEventListener('cancel', (event) => {
        event.preventDefault();
        finish('cancel');
      });
      dialog.append(heading, text, row);
      doc.body.appendChild(dialog);
      dialog.showModal();
      row.firstChild.focus();
    });
  };
}
