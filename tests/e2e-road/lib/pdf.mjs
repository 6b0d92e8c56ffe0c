// The PDF editor as the flows use it: its revision, a control clicked where it stands, a field of its
// dialogs typed into with real keys, a line of the first page found and opened for editing.
import { HANDLE, PDF_VIEW } from './office-fixtures.mjs';

/** Waits until the open document's revision is `n`. */
export const revision = (road, win, n) => road.until(win, `revision ${n}`, `${HANDLE} return (await h.info()).revision === ${n}`, 60000);

/**
 * The middle of the element that `find` (page code given `root`, the PDF editor) returns, once it has
 * stood still over a few frames: the toolbar lays itself out again as its labels are translated after
 * opening, and a dialog may still be placing itself.
 */
export const middleOf = (road, win, what, find) => road.until(win, what, `${PDF_VIEW}
  const look = () => { const b = (${find})?.getBoundingClientRect(); return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null; };
  const a = look();
  for (let i = 0; i < 6; i++) await new Promise((r) => requestAnimationFrame(r));
  const b = look();
  return a && b && a.x === b.x && a.y === b.y ? b : null`, 60000);

/** A real click on the middle of that element. */
export async function clickOn(road, win, what, find, count = 1) {
  const at = await middleOf(road, win, what, find);
  await road.click(win, at.x, at.y, count);
}

/** The editor dialog's input `name` clicked, its text replaced by `text` typed with real keys, then Enter. */
export async function typeInDialog(road, win, name, text, { enter = true } = {}) {
  const field = `root.querySelector('.kpdf-dialog input[name="${name}"]')`;
  await clickOn(road, win, name, field);
  await road.until(win, `${name} focused`, `${PDF_VIEW} return document.activeElement === ${field}`, 30000);
  await road.keys(win, [{ key: 'a', ctrl: true }], text);
  await road.until(win, `${name} typed`, `${PDF_VIEW} return ${field}.value === ${JSON.stringify(text)}`, 30000);
  if (enter) await road.keys(win, [{ key: 'Return' }]);
}

/** The middle of the page's text object that reads `line`, where the page shows it. */
export const lineAt = (road, win, line) => road.until(win, `the line ${JSON.stringify(line)}`, `${HANDLE} ${PDF_VIEW}
  const o = (await h.call('pdf.pageData', { page: 0 })).objects.find((x) => x.type === 'text' && x.text === ${JSON.stringify(line)});
  const box = root.querySelector('.kpdf-page[data-page="0"]').getBoundingClientRect();
  const k = box.width / (await h.read({ page: 0, limit: 1 })).pages[0].width;
  return o ? { x: box.left + (o.rect.x + o.rect.width / 2) * k, y: box.top + (o.rect.y + o.rect.height / 2) * k } : null`, 60000);

/** The text dialog of a line opened with a real double click: it shows `line`, its text box focused. */
export async function openLineDialog(road, win, line, at) {
  await road.click(win, at.x, at.y, 2);
  await road.until(win, `the text dialog of ${JSON.stringify(line)}`, `${PDF_VIEW}
    const a = root.querySelector('.kpdf-dialog textarea');
    return a?.value === ${JSON.stringify(line)} && document.activeElement === a`, 30000);
}
