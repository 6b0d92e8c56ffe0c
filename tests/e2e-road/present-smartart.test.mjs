// A deck written by LibreOffice with a SmartArt added the way PowerPoint saves one (its data part and the
// drawing PowerPoint caches beside it; packaged with Python's zipfile, since no Debian tool writes
// SmartArt), opened from the command line in the presentation editor: the SmartArt is drawn from its
// cached drawing — both boxes in their colour at their own places, with their words — not as a
// placeholder. The title takes a typed word (F2, real keys), Ctrl+S saves in place, the SmartArt and its
// parts stay in the saved slide, and LibreOffice reads its words and the new title.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor, python } from './lib/office-fixtures.mjs';
import { readPng } from './lib/png.mjs';
import { DECK, DECK_TITLE, SLIDES, appendToTitle, officeDeck, officeReads, saveDeck, slideShows } from './lib/slides.mjs';

const office = officeFor('present-smartart');

// Adds to the first slide of argv[1] a SmartArt of two rounded boxes ("계획", "실행"), written to argv[2].
const SMARTART = `
import sys, zipfile, re, shutil
src, dst = sys.argv[1], sys.argv[2]
A='http://schemas.openxmlformats.org/drawingml/2006/main'; DSP='http://schemas.microsoft.com/office/drawing/2008/diagram'
DGM='http://schemas.openxmlformats.org/drawingml/2006/diagram'; R='http://schemas.openxmlformats.org/officeDocument/2006/relationships'
E=lambda v: round(v*9525)
def box(mid, x, text, colour):
    return (f'<dsp:sp modelId="{{{mid}}}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm><a:off x="{E(x)}" y="0"/><a:ext cx="{E(180)}" cy="{E(100)}"/></a:xfrm>'
            f'<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="{colour}"/></a:solidFill></dsp:spPr><dsp:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>{text}</a:t></a:r></a:p></dsp:txBody></dsp:sp>')
frame = (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="90" name="SmartArt"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
         f'<p:xfrm><a:off x="{E(100)}" y="{E(300)}"/><a:ext cx="{E(400)}" cy="{E(100)}"/></p:xfrm><a:graphic><a:graphicData uri="{DGM}">'
         f'<dgm:relIds xmlns:dgm="{DGM}" xmlns:r="{R}" r:dm="rIdDm" r:lo="rIdLo" r:qs="rIdQs" r:cs="rIdCs"/></a:graphicData></a:graphic></p:graphicFrame>')
parts = {
 'ppt/diagrams/data1.xml': f'<?xml version="1.0" encoding="UTF-8"?><dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst/><dgm:extLst><a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram"><dsp:dataModelExt xmlns:dsp="{DSP}" relId="rIdDr" minVer="{DGM}"/></a:ext></dgm:extLst></dgm:dataModel>',
 'ppt/diagrams/drawing1.xml': f'<?xml version="1.0" encoding="UTF-8"?><dsp:drawing xmlns:dgm="{DGM}" xmlns:dsp="{DSP}" xmlns:a="{A}"><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>{box("A", 0, "계획", "4472C4")}{box("B", 220, "실행", "4472C4")}</dsp:spTree></dsp:drawing>',
 'ppt/diagrams/layout1.xml': f'<?xml version="1.0" encoding="UTF-8"?><dgm:layoutDef xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:layoutNode name="diagram"/></dgm:layoutDef>',
 'ppt/diagrams/quickStyle1.xml': f'<?xml version="1.0" encoding="UTF-8"?><dgm:styleDef xmlns:dgm="{DGM}" xmlns:a="{A}"/>',
 'ppt/diagrams/colors1.xml': f'<?xml version="1.0" encoding="UTF-8"?><dgm:colorsDef xmlns:dgm="{DGM}" xmlns:a="{A}"/>',
}
rels = [('rIdDm','http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData','../diagrams/data1.xml'),
        ('rIdLo','http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramLayout','../diagrams/layout1.xml'),
        ('rIdQs','http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramQuickStyle','../diagrams/quickStyle1.xml'),
        ('rIdCs','http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramColors','../diagrams/colors1.xml'),
        ('rIdDr','http://schemas.microsoft.com/office/2007/relationships/diagramDrawing','../diagrams/drawing1.xml')]
types = {'data1': 'application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml', 'layout1': 'application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml',
         'quickStyle1': 'application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml', 'colors1': 'application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml',
         'drawing1': 'application/vnd.ms-office.drawingml.diagramDrawing+xml'}
zin = zipfile.ZipFile(src)
with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'ppt/slides/slide1.xml':
            data = data.decode('utf-8').replace('</p:spTree>', frame + '</p:spTree>', 1).encode('utf-8')
        elif item.filename == 'ppt/slides/_rels/slide1.xml.rels':
            data = data.decode('utf-8').replace('</Relationships>', ''.join(f'<Relationship Id="{i}" Type="{t}" Target="{g}"/>' for i, t, g in rels) + '</Relationships>').encode('utf-8')
        elif item.filename == '[Content_Types].xml':
            data = data.decode('utf-8').replace('</Types>', ''.join(f'<Override PartName="/ppt/diagrams/{n}.xml" ContentType="{t}"/>' for n, t in types.items()) + '</Types>').encode('utf-8')
        zout.writestr(item, data)
    for name, text in parts.items():
        zout.writestr(name, text)
`;
// The saved deck: the SmartArt's frame on the first slide and the parts it points to.
const SAVED = `
import sys, zipfile, re, json
z = zipfile.ZipFile(sys.argv[1])
xml = z.read('ppt/slides/slide1.xml').decode('utf-8')
rels = z.read('ppt/slides/_rels/slide1.xml.rels').decode('utf-8')
print(json.dumps({'frame': 'drawingml/2006/diagram' in xml, 'parts': sorted(n for n in z.namelist() if n.startswith('ppt/diagrams/')),
  'linked': sorted(re.findall(r'Target="../diagrams/([^"]+)"', rels))}))
`;

test('deck.pptx (LibreOffice, a SmartArt added): drawn from its cached drawing; a typed title saved with the SmartArt kept; LibreOffice reads both', async (t) => {
  await withProgram(t, 'present-smartart', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '계획');
    // Each box its own drawn part, the two side by side, their words inside, no placeholder.
    const drawn = await road.until(main, 'the SmartArt drawn', `${SLIDES}
      const frame = [...root.querySelectorAll('#slide-svg g.slide-object')].find((g) => g.textContent.includes('계획'));
      const boxes = frame ? [...frame.querySelectorAll('g[data-child-id]')].filter((g) => g.querySelector('path')) : [];
      if (boxes.length !== 2) return null;
      const r = (e) => { const b = e.getBoundingClientRect(); return { x: Math.ceil(b.left) + 3, y: Math.ceil(b.top) + 3, x2: Math.floor(b.right) - 3, y2: Math.floor(b.bottom) - 3 }; };
      return { texts: boxes.map((g) => g.textContent.trim()), boxes: boxes.map(r), placeholder: frame.textContent.includes('캐시 미리보기 없음') };`, 60000);
    assert.deepEqual(drawn.texts, ['계획', '실행']);
    assert.equal(drawn.placeholder, false);
    const [a, b] = drawn.boxes;
    assert.ok(b.x > a.x2, `side by side: ${JSON.stringify(drawn.boxes)}`);
    // Both boxes painted in the drawing's blue (#4472C4).
    const shot = path.join(OUT, 'present-smartart', 'slide.png');
    fs.mkdirSync(path.dirname(shot), { recursive: true });
    await waitFor('the boxes painted', async () => {
      await road.shot(main, shot);
      const png = readPng(fs.readFileSync(shot));
      return drawn.boxes.every((f) => {
        let blue = 0;
        for (let y = f.y; y < f.y2; y++) for (let x = f.x; x < f.x2; x++) {
          const [r, g, bl] = png.at(x, y);
          if (Math.abs(r - 0x44) < 24 && Math.abs(g - 0x72) < 24 && Math.abs(bl - 0xc4) < 24) blue++;
        }
        return blue > (f.x2 - f.x) * (f.y2 - f.y) * 0.4;
      });
    }, { timeout: 60000, every: 500 });

    await appendToTitle(road, main, DECK_TITLE, ' 추가');
    await saveDeck(road, main);
    const out = JSON.parse(python(SAVED, [p.doc]));
    assert.ok(out.frame, JSON.stringify(out));
    assert.deepEqual(out.linked, ['colors1.xml', 'data1.xml', 'drawing1.xml', 'layout1.xml', 'quickStyle1.xml']);
    assert.deepEqual(out.parts, out.linked.map((n) => `ppt/diagrams/${n}`));
    const words = officeReads(office, home, p.doc);
    for (const word of ['계획', '실행', `${DECK_TITLE} 추가`]) assert.ok(words.split('\n').includes(word), `${word} in ${JSON.stringify(words)}`);
  }, {
    setup: (home) => {
      const made = officeDeck(office, home, DECK.source, 'made.pptx');
      const doc = path.join(home.docs, 'deck.pptx');
      python(SMARTART, [made, doc]);
      fs.rmSync(made);
      return { doc };
    },
  });
});
