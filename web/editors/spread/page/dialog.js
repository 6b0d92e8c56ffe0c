// A small modal question inside the editor: title, message lines and buttons; resolves with the
// chosen button's value, or the cancel value on Escape.

export function ask(doc, host, { title, lines = [], buttons, cancel = 'cancel' }) {
  return new Promise((resolve) => {
    const dialog = doc.createElement('dialog');
    dialog.className = 'tv-dialog';
    const h = doc.createElement('h2');
    h.textContent = title;
    dialog.append(h);
    for (const line of lines) {
      const p = doc.createElement('p');
      p.textContent = line;
      dialog.append(p);
    }
    const row = doc.createElement('div');
    row.className = 'tv-dialog-buttons';
    let settled = false;
    const done = (value) => {
      if (settled) return;
      settled = true;
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(value);
    };
    for (const b of buttons) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.textContent = b.label;
      if (b.primary) button.classList.add('tv-primary');
      button.dataset.value = String(b.value);
      button.addEventListener('click', () => done(b.value));
      row.append(button);
    }
    dialog.append(row);
    dialog.addEventListener('cancel', (e) => {
      e.preventDefault();
      done(cancel);
    });
    dialog.addEventListener('close', () => done(cancel));
    host.append(dialog);
    dialog.showModal();
    const first = buttons.findIndex((b) => b.value === cancel);
    row.children[first >= 0 ? first : 0]?.focus();
  });
}
