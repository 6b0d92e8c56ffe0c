// The HWP engine's three readers (HWP 5 in a compound file, HWPX in a ZIP package, HML text), and
// what the editor does with an opened document: its text, layout, page pictures and the three
// writers. The engine's own refusals (HwpError) are expected; any other fault is a crash.
import { createBlankDocument, HwpError, openHwpDocument } from '../../../web/editors/hwp/engine/index.js';
import { writeHwp } from '../../../web/editors/hwp/engine/hwp-writer.js';
import { openZip, writeZip } from '../../../web/editors/hwp/engine/zip.js';

export const scripts = '/web/editors/hwp/engine/';

/** Documents the engine writes itself, in every storage form: compressed or not, deflated or stored. */
export async function seeds() {
  const doc = createBlankDocument();
  doc.insertText({ section: 0, paragraph: 0, offset: 0 }, '표 앞 Before\tthe table');
  doc.setCharFormat({ section: 0, paragraph: 0, offset: 0 }, { section: 0, paragraph: 0, offset: 4 }, { bold: true, sizePt: 14 });
  doc.insertTable(0, 0, 2, 2, { texts: [['가', 'b'], ['c', '라']] });
  doc.insertParagraphs(0, 1, ['둘째 Second', 'third']);
  const hwpx = doc.exportHwpx();
  const zip = await openZip(hwpx);
  const stored = [];
  for (const name of zip.entries.keys()) stored.push([name, await zip.read(name), { store: true }]);
  return [doc.exportHwp(), writeHwp(doc.model, { compress: false }), hwpx, writeZip(stored), doc.exportHml()];
}

export async function run(bytes) {
  let doc;
  try {
    doc = await openHwpDocument(bytes, 'fuzz.hwp', { limits: { stream: 64 << 20, xmlEntry: 64 << 20 } });
  } catch (e) {
    if (e instanceof HwpError) return;
    throw e;
  }
  doc.toText();
  const pages = doc.pageCount();
  for (let i = 0; i < Math.min(pages, 3); i++) doc.pageSvg(i);
  doc.exportHwpx();
  doc.exportHwp();
  doc.exportHml();
}
