// A PDF form made by reportlab (text fields, a total the file calculates, a checkbox, under a line of
// text), in the real program: a Korean name and two numbers typed into their fields with real keys fill
// the total, and the checkbox is ticked with a real click; a real double click on
// the line opens its text dialog, where 글꼴 파일 추가… takes a font file through the program's file
// dialog and the new wording typed with real keys is written in that font; the toolbar's 그림 places a
// picture chosen through the program's file dialog; the toolbar's Markdown
// button and the dialog's 내보내기 write the page's text as Markdown through the program's save dialog,
// leaving the PDF unsaved; Ctrl+S then writes it in place. qpdf reads the field values, poppler the new
// line, the name, the total, the picture and the embedded font.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { handle, PDF_VIEW, PYTHON, savePdfInPlace } from './lib/office-fixtures.mjs';
import { windowTitle } from './lib/md.mjs';
import { clickOn, lineAt, openLineDialog, revision } from './lib/pdf.mjs';

const LINE = 'Application for a library card.';
const NEW = 'Application for a reading room card.';
const NAME = '홍길동';
// A font file of the system's, not one of the editor's own.
const FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf';

const FORM = `import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase.pdfdoc import PDFDictionary, PDFName, PDFString
c = canvas.Canvas(sys.argv[1], pagesize=A4)
# The widgets reportlab makes, kept to give the total its calculation and number format.
made = []
add = c._addAnnotation
c._addAnnotation = lambda a, *rest, **kw: (made.append(a), add(a, *rest, **kw))[1]
w, h = A4
c.setFont('Helvetica', 14)
c.drawString(72, h - 90, sys.argv[2])
c.setFont('Helvetica', 11)
form = c.acroForm
for i, (name, label) in enumerate([('name', 'Name'), ('a', 'Books'), ('b', 'Fees'), ('total', 'Total')]):
    c.drawString(72, h - 130 - 40 * i, label)
    form.textfield(name=name, tooltip=label, x=140, y=h - 140 - 40 * i, width=220, height=24, borderWidth=1, fontSize=12, value='')
c.drawString(72, h - 300, 'I agree')
form.checkbox(name='agree', tooltip='I agree', x=140, y=h - 306, size=18, checked=False, buttonStyle='check')
js = lambda s: PDFDictionary({'S': PDFName('JavaScript'), 'JS': PDFString(s)})
made[3].dict['AA'] = PDFDictionary({
    'C': js('AFSimple_Calculate("SUM", new Array ("a", "b"));'),
    'F': js('AFNumber_Format(2, 0, 0, 0, "", true);'),
})
c.showPage()
c.save()
`;

/** The form's fields as qpdf reads them: {name: value}. */
function fieldValues(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json', '--json-key=acroform', file], { encoding: 'utf8' }));
  return Object.fromEntries(json.acroform.fields.map((f) => [f.fullname, f.value]));
}

const field = (name) => `root.querySelector('.kpdf-field[data-field="${name}"]')`;
const shot = (road, win, name) => road.shot(win, path.join(OUT, `pdf-form-fonts-${name}.png`)).catch(() => null);

test('kova-suite application.pdf: a form filled, a line rewritten in an added font, a picture placed, its text exported as Markdown, saved in place', async (t) => {
  await withProgram(t, 'pdf-form-fonts', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the form fields', `${PDF_VIEW} return !!${field('name')} && !!${field('agree')}`, 90000);

    // Each field clicked and typed into; leaving it (Tab, as a person moves on) stores it.
    for (const [n, [name, text]] of [['name', NAME], ['a', '1200'], ['b', '34.5']].entries()) {
      await clickOn(road, main, `the ${name} field`, field(name));
      await road.until(main, `the ${name} field focused`, `${PDF_VIEW} return document.activeElement === ${field(name)}`, 30000);
      await road.keys(main, [], text);
      await road.until(main, `${name} typed`, `${PDF_VIEW} return ${field(name)}.value === ${JSON.stringify(text)}`, 30000);
      await road.keys(main, [{ key: 'Tab' }]);
      await revision(road, main, n + 1);
    }
    // The total follows from the file's own calculation, shown in its number format.
    await road.until(main, 'the calculated total', `${PDF_VIEW} return ${field('total')}.value === '1,234.50'`, 60000);
    await clickOn(road, main, 'the checkbox', field('agree'));
    await revision(road, main, 4);
    await road.until(main, 'the box ticked', `${PDF_VIEW} return ${field('agree')}.checked`, 30000);

    await openLineDialog(road, main, LINE, await lineAt(road, main, LINE));
    // The font file comes through the program's own file dialog and is chosen at once.
    await clickOn(road, main, '글꼴 파일 추가…', `root.querySelector('.kpdf-dialog [data-do="add-font"]')`);
    await road.until(main, 'the added font chosen', `${PDF_VIEW}
      const s = root.querySelector('.kpdf-dialog select[name="font"]');
      return s?.value === 'local:DejaVuSerif.ttf' && s.selectedOptions[0].textContent === 'DejaVuSerif.ttf'`, 60000);
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(asked.at(-1).kind, 'open');
    await clickOn(road, main, 'the text box', `root.querySelector('.kpdf-dialog textarea')`);
    await road.until(main, 'the text box focused', `${PDF_VIEW} return document.activeElement === root.querySelector('.kpdf-dialog textarea')`, 30000);
    await road.keys(main, [{ key: 'a', ctrl: true }], NEW);
    await road.until(main, 'the words typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog textarea').value === ${JSON.stringify(NEW)}`, 30000);
    await shot(road, main, 'font');
    await clickOn(road, main, 'OK', `root.querySelector('.kpdf-dialog [data-answer="ok"]')`);
    await revision(road, main, 5);
    await road.until(main, 'the new line shown', `${PDF_VIEW}
      return [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-run')].some((r) => r.textContent.includes('reading room'))`, 60000);

    // A picture from the toolbar, chosen through the program's file dialog, in the middle of the page.
    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.picture}\n`);
    await clickOn(road, main, 'the picture button', `root.querySelector('button[data-action="image"]')`);
    await revision(road, main, 6);
    assert.equal(await handle(road, main, `return (await h.call('pdf.pageData', { page: 0 })).objects.filter((o) => o.type === 'image').length`), 1);

    // The page's text as Markdown, from the toolbar, through the program's save dialog. The export is a
    // file of its own: the PDF stays unsaved and its next save still goes in place.
    await clickOn(road, main, 'the Markdown button', `root.querySelector('button[data-action="markdown"]')`);
    await clickOn(road, main, '내보내기', `document.querySelector('dialog.kova-md-dialog[open] .kova-md-export')`);
    const md = await waitFor('the Markdown written', () => fs.existsSync(p.markdown) && fs.readFileSync(p.markdown, 'utf8'), { timeout: 60000 });
    // Markdown escapes its marks in the text (the full stop among them).
    assert.ok(md.includes('Application for a reading room card') && !md.includes('library'), md);
    await shot(road, main, 'markdown');
    await clickOn(road, main, '닫기', `document.querySelector('dialog.kova-md-dialog[open] .kova-md-close')`);
    await road.until(main, 'the dialog closed', `return !document.querySelector('dialog.kova-md-dialog')`, 30000);
    assert.match(await windowTitle(road, main), /application\.pdf.*●|●.*application\.pdf/);

    await savePdfInPlace(road, main, p.doc);
    const values = fieldValues(p.doc);
    assert.deepEqual({ ...values, total: Number(values.total.replace(/^u:/, '').replace(/,/g, '')) },
      { name: `u:${NAME}`, a: 'u:1200', b: 'u:34.5', total: 1234.5, agree: '/Yes' });
    const shown = execFileSync('pdftotext', ['-layout', p.doc, '-'], { encoding: 'utf8' });
    assert.ok([NEW, NAME, '1,234.50'].every((x) => shown.includes(x)) && !shown.includes('library'), shown);
    const images = execFileSync('pdfimages', ['-list', p.doc], { encoding: 'utf8' });
    const rows = images.split('\n').slice(2).map((l) => l.trim().split(/\s+/));
    assert.deepEqual(rows.filter((r) => r[2] === 'image').map((r) => r.slice(3, 5)), [['120', '60']], images);
    // The line in the added font, embedded; the name in the editor's own Korean subset.
    const fonts = execFileSync('pdffonts', [p.doc], { encoding: 'utf8' });
    assert.match(fonts, /DejaVuSerif\s.*\syes\s/);
    assert.match(fonts, /[A-Z]{6}\+NotoSansKR-Regular/);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'application.pdf');
      execFileSync(PYTHON, ['-c', FORM, doc, LINE], { timeout: 60000 });
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const markdown = path.join(home.root, 'application.md');
      fs.writeFileSync(path.join(dialogs, 'open-answer'), `${FONT}\n`);
      fs.writeFileSync(path.join(dialogs, 'save-answer'), `${markdown}\n`);
      const picture = path.join(home.root, 'stamp.png');
      execFileSync(PYTHON, ['-c', "import sys; from PIL import Image; Image.new('RGB', (120, 60), (200, 40, 40)).save(sys.argv[1])", picture], { timeout: 60000 });
      return { doc, dialogs, markdown, picture };
    },
  });
});
