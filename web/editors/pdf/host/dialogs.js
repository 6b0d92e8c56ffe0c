// The PDF editor's modal dialogs over its frame: a form of fields, a question with one answer and
// a list of labelled inputs.
import { el } from './dom.js';

/** doc: the instance's document; root: the editor's frame, which the dialogs cover; TEXT: its wording. */
export function createDialogs({ doc, root, TEXT }) {
  /**
   * A modal form over the editor: `fill(box)` adds its fields and returns {field, value()}; resolves
   * value() on OK, null when cancelled, or {extra: true} for the extra button.
   */
  function formDialog({ title, className = '', okLabel = TEXT.ok, extra = null, fill }) {
    return new Promise((resolve) => {
      const veil = el(doc, 'div', 'kpdf-veil');
      const box = el(doc, 'form', `kpdf-dialog ${className}`.trim(), { role: 'dialog', 'aria-modal': 'true', 'aria-label': title });
      box.appendChild(el(doc, 'h2', 'kpdf-dialog-title', {}, title));
      const { field, value } = fill(box);
      const row = el(doc, 'div', 'kpdf-dialog-row');
      const okBtn = el(doc, 'button', 'kpdf-btn kpdf-primary', { type: 'submit', 'data-answer': 'ok' }, okLabel);
      const noBtn = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-answer': 'cancel' }, TEXT.cancel);
      if (extra) {
        const more = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-answer': 'extra' }, extra.label);
        more.addEventListener('click', () => done({ extra: true }));
        row.append(more);
      }
      row.append(noBtn, okBtn);
      box.appendChild(row);
      veil.appendChild(box);
      root.appendChild(veil);
      const done = (answer) => {
        veil.remove();
        resolve(answer);
      };
      box.addEventListener('submit', (e) => {
        e.preventDefault();
        done(value());
      });
      noBtn.addEventListener('click', () => done(null));
      box.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') done(null);
      });
      field.focus();
    });
  }

  /** Resolves the entered text, null when cancelled, or {extra: true} for the extra button. */
  function ask({ title, message, password = false, value = '', extra = null }) {
    return formDialog({
      title,
      extra,
      fill(box) {
        box.appendChild(el(doc, 'p', 'kpdf-dialog-text', {}, message));
        const input = el(doc, password ? 'input' : 'textarea', 'kpdf-dialog-input', password ? { type: 'password', autocomplete: 'off' } : { rows: '3' });
        input.value = value;
        box.appendChild(input);
        return { field: input, value: () => input.value };
      },
    });
  }

  /** A form of labelled inputs [{key, label, type, value}]; resolves {key: value} or null. */
  function fieldsDialog(title, fields) {
    return formDialog({
      title,
      fill(box) {
        const inputs = {};
        for (const f of fields) {
          const label = el(doc, 'label', '', {}, f.label);
          const input = el(doc, 'input', 'kpdf-dialog-input', { type: f.type ?? 'text', name: f.key, autocomplete: 'off' });
          input.value = f.value ?? '';
          label.appendChild(input);
          box.appendChild(label);
          inputs[f.key] = input;
        }
        return { field: inputs[fields[0].key], value: () => Object.fromEntries(Object.entries(inputs).map(([k, i]) => [k, i.value])) };
      },
    });
  }

  return { formDialog, ask, fieldsDialog };
}
