// A PDF form opened from the command line in the PDF editor: a Korean name typed into a field (real key
// events) is drawn in its field in an embedded font subset; numbers typed into two fields make the
// calculated total appear, formatted, without running the file's script; the pages,
// information and form panels open from their commands; a command the editor cannot do says why;
// Ctrl+S writes the file in place, and qpdf and poppler read the name and the total from it and draw
// the Hangul.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { formPdf } from '../../web/test/unit/pdf-fixtures.mjs';
import { OUT, withProgram } from './lib/road.mjs';
import { handle, HANDLE, PDF_VIEW, savePdfInPlace } from './lib/office-fixtures.mjs';


async function typeInto(road, win, name, text) {
  await road.eval(win, `${PDF_VIEW} const f = root.querySelector('.kpdf-field[data-field="${name}"]'); f.focus(); f.select(); return true`);
  await road.keys(win, [], text);
  await road.until(win, `${name} typed`, `${PDF_VIEW} return root.querySelector('.kpdf-field[data-field="${name}"]').value === ${JSON.stringify(text)}`, 30000);
  // Leaving the field commits it, as a person tabbing on would.
  await road.keys(win, [{ key: 'Tab' }]);
}

test('kova-suite form.pdf: a Korean name is drawn, typed numbers fill the calculated total; panels open; Ctrl+S writes it', async (t) => {
  await withProgram(t, 'pdf-forms', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the form fields', `${PDF_VIEW} return root.querySelectorAll('.kpdf-field').length === 5`, 90000);
    await typeInto(road, main, 'who', '홍길동 Hong');
    await road.until(main, 'the name stored', `${HANDLE} return (await h.info()).revision === 1`, 60000);
    await typeInto(road, main, 'a', '1200');
    await road.until(main, 'a stored', `${HANDLE} return (await h.info()).revision === 2`, 60000);
    await typeInto(road, main, 'b', '34.5');
    const total = await road.until(main, 'the calculated total', `${PDF_VIEW}
      const v = root.querySelector('.kpdf-field[data-field="total"]')?.value; return v === '1,234.50' ? v : null`, 60000);
    assert.equal(total, '1,234.50');
    const info = await handle(road, main, 'return h.info()');
    assert.deepEqual([info.dirty, info.revision], [true, 3]);

    await t.test('the pages, information and forms panels open; unavailable commands say why', async () => {
      for (const [command, check] of [
        ['nav', `return [...root.querySelectorAll('.kpdf-panel[data-panel="nav"] [data-page]')].length`],
        ['info', `return /form\\.pdf/.test(root.querySelector('.kpdf-panel[data-panel="info"]')?.textContent ?? '')`],
        ['forms', `return root.querySelector('.kpdf-panel[data-panel="forms"] [data-field="total"]')?.textContent.includes('1,234.50')`],
      ]) {
        await handle(road, main, `return h.execute(${JSON.stringify(command)})`);
        assert.ok(await road.until(main, `the ${command} panel`, `${PDF_VIEW} ${check}`, 30000), command);
        await road.shot(main, path.join(OUT, `pdf-forms-${command}.png`)).catch(() => null);
      }
      const refused = await handle(road, main, 'try { await h.execute("sample"); return null } catch (e) { return e.message }');
      assert.match(refused ?? '', /예제 PDF/);
      await handle(road, main, 'return h.execute("pageView")');
      assert.equal(await road.eval(main, `${PDF_VIEW} return root.querySelector('.kpdf-pages').dataset.view`), 'page');
    });

    await savePdfInPlace(road, main, p.doc);
    const shown = execFileSync('pdftotext', ['-layout', p.doc, '-'], { encoding: 'utf8' });
    assert.match(shown, /1,234\.50/);
    assert.match(shown, /1200/);
    assert.ok(shown.includes('홍길동 Hong'), shown);
    assert.match(execFileSync('pdffonts', [p.doc], { encoding: 'utf8' }), /^[A-Z]{6}\+NotoSansKR-Regular\s+CID Type 0C \(OT\)\s+Identity-H\s+yes yes yes/m);
    // The name field as poppler draws it (72 dpi: 1 px per point; the field is 20 pt in, 18 pt down):
    // ink where the Hangul stands, before the Latin part.
    const crop = path.join(home.root, 'who');
    execFileSync('pdftoppm', ['-r', '72', '-gray', '-singlefile', '-x', '22', '-y', '20', '-W', '38', '-H', '18', p.doc, crop]);
    const pgm = fs.readFileSync(`${crop}.pgm`);
    const pixels = pgm.subarray(pgm.length - 38 * 18);
    assert.ok(pixels.filter((v) => v < 128).length > 20, 'the Hangul drawn');
    execFileSync('pdftoppm', ['-r', '144', '-png', '-singlefile', p.doc, path.join(OUT, 'pdf-forms-saved')]);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'form.pdf');
      const source = path.join(home.root, 'form-source.pdf');
      fs.writeFileSync(source, formPdf([
        { name: 'who' },
        { name: 'a' },
        { name: 'b' },
        { name: 'total', calculate: 'AFSimple_Calculate("SUM", new Array ("a", "b"));', format: 'AFNumber_Format(2, 0, 0, 0, "", true);' },
      ]));
      // Written out again by qpdf, a writer that is not ours.
      execFileSync('qpdf', [source, doc]);
      return { doc };
    },
  });
});
