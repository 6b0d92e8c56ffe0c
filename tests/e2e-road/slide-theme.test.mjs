// An Office theme (.thmx, packaged as Office packages one with Python's zipfile: no Debian tool writes
// themes), opened from the command line: a new presentation whose title, typed with F2 and real keys, is
// drawn in the theme's text colour and font (a screenshot kept in the build folder); Ctrl+S asks for a
// place proposing office.pptx, which carries the theme, and LibreOffice reads the typed title.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { askedDialogs, dialogsAnswering, officeFor, python, saveWithKeys } from './lib/office-fixtures.mjs';
import { SLIDES, appendToTitle, officeReads } from './lib/slides.mjs';

const office = officeFor('slide-theme');

// An Office theme, packaged as Office packages one (no Debian tool writes .thmx): purple text, a serif
// font for body and titles.
const THEME = `
import sys, zipfile
A = 'http://schemas.openxmlformats.org/drawingml/2006/main'
solid = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
theme = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  f'<a:theme xmlns:a="{A}" name="Road Theme"><a:themeElements><a:clrScheme name="Road">'
  '<a:dk1><a:srgbClr val="7030A0"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="203040"/></a:dk2><a:lt2><a:srgbClr val="EEEEEE"/></a:lt2>'
  + ''.join(f'<a:accent{i}><a:srgbClr val="{c}"/></a:accent{i}>' for i, c in enumerate(['C00000', '00B050', '0070C0', 'FFC000', '7F7F7F', '00B0F0'], 1))
  + '<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>'
  '<a:fontScheme name="Road"><a:majorFont><a:latin typeface="DejaVu Serif"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
  '<a:minorFont><a:latin typeface="DejaVu Serif"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>'
  '<a:fmtScheme name="Road"><a:fillStyleLst>' + solid * 3 + '</a:fillStyleLst><a:lnStyleLst>' + ('<a:ln w="9525">' + solid + '</a:ln>') * 3 + '</a:lnStyleLst>'
  '<a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 + '</a:effectStyleLst><a:bgFillStyleLst>' + solid * 3 + '</a:bgFillStyleLst></a:fmtScheme>'
  '</a:themeElements></a:theme>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/theme/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="theme/theme/theme1.xml"/></Relationships>')
    z.writestr('theme/theme/theme1.xml', theme)
`;
const THEME_NAME = `
import sys, zipfile, re
print(re.search(r'<a:theme [^>]*name="([^"]*)"', zipfile.ZipFile(sys.argv[1]).read('ppt/theme/theme1.xml').decode('utf-8')).group(1))
`;

test('office.thmx: a new presentation in the theme\'s colour and font, a title typed, Ctrl+S proposes office.pptx, LibreOffice reads it', async (t) => {
  await withProgram(t, 'slide-theme', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 180000);
    await appendToTitle(road, main, '', 'Road title');
    // The title is drawn in the theme's text colour and font.
    const look = await road.eval(main, `${SLIDES}
      const g = [...root.querySelectorAll('#slide-svg g.slide-object')].find((x) => x.textContent.includes('Road title'));
      const run = [...g.querySelectorAll('.slide-paragraph span')].find((x) => x.textContent.includes('Road'));
      if (!run) return { html: g.innerHTML.slice(0, 2000) };
      const s = getComputedStyle(run);
      return { color: s.color, font: s.fontFamily }`);
    assert.equal(look.color, 'rgb(112, 48, 160)', JSON.stringify(look));
    assert.match(look.font, /DejaVu Serif/, JSON.stringify(look));
    await road.shot(main, path.join(OUT, 'slide-theme.png'));

    assert.equal((await saveWithKeys(road, main)).what, 'save:as');
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'office.pptx', home.docs]]);
    assert.equal(python(THEME_NAME, [p.copy]).trim(), 'Road Theme');
    const text = officeReads(office, home, p.copy);
    assert.ok(text.includes('Road title'), text);
    assert.deepEqual(fs.readFileSync(p.doc), p.original, 'the theme file itself is untouched');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'office.thmx');
      python(THEME, [doc]);
      const copy = path.join(home.docs, 'office.pptx');
      return { doc, copy, original: fs.readFileSync(doc), dialogs: dialogsAnswering(home, copy) };
    },
  });
});
