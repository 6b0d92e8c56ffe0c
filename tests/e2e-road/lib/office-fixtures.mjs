// Office documents made by other programs for the main-road flows (openpyxl, LibreOffice), and a way
// to reach the tab's editor handle from the test, as an automation host would.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { OUT } from './road.mjs';

export const PYTHON = '/usr/bin/python3';
const SOFFICE = '/usr/bin/soffice';

export const python = (script, args = []) => execFileSync(PYTHON, ['-c', script, ...args], { encoding: 'utf8', timeout: 60000 });

// Converts `source` with LibreOffice headless into `format` beside it; answers the new file's path.
// The user profile is kept in the build folder for the flow file that runs (each file runs in a process
// of its own, its flows one after another), so no other LibreOffice run shares it and only the file's
// first conversion ever pays for LibreOffice's first start, which takes minutes on a busy machine.
const FLOW_FILE = path.basename(process.argv[1] ?? 'flows', '.test.mjs');
export function convertWithOffice(home, source, format, { profile = path.join(OUT, 'libreoffice', FLOW_FILE, 'profile'), timeout = 300000 } = {}) {
  const out = path.join(home.root, 'lo-out');
  fs.mkdirSync(out, { recursive: true });
  execFileSync(SOFFICE, [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--nolockcheck',
    '--convert-to', format, '--outdir', out, source], {
    env: { ...process.env, HOME: home.env.HOME, TMPDIR: home.env.TMPDIR },
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout,
  });
  const made = path.join(out, `${path.basename(source, path.extname(source))}.${format}`);
  if (!fs.existsSync(made)) throw new Error(`LibreOffice made no ${format} from ${source}`);
  return made;
}

// LibreOffice for one file of flows: a profile kept in the build folder between runs, so that only
// the first run pays for LibreOffice's first start (minutes on a busy machine), and the documents it
// makes kept there too, once per source (`key` names the source's content).
export function officeFor(tag) {
  const base = path.join(OUT, 'libreoffice', tag);
  const profile = path.join(base, 'profile');
  const convert = (home, source, format) => convertWithOffice(home, source, format, { profile, timeout: 300000 });
  return {
    convert,
    made(home, key, makeSource, format) {
      const hash = crypto.createHash('sha256').update(`${format}\0${key}`).digest('hex').slice(0, 16);
      const kept = path.join(base, 'made', `${hash}.${format}`);
      if (!fs.existsSync(kept)) {
        const made = convert(home, makeSource(), format);
        fs.mkdirSync(path.dirname(kept), { recursive: true });
        fs.copyFileSync(made, `${kept}.part`);
        fs.renameSync(`${kept}.part`, kept);
      }
      return kept;
    },
  };
}

const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';

// A flat ODF text with one paragraph per page.
export const flatText = (pages) => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:style style:name="Next" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
 <office:body><office:text>
${pages.map((p, i) => `  <text:p${i ? ' text:style-name="Next"' : ''}>${xml(p)}</text:p>`).join('\n')}
 </office:text></office:body>
</office:document>
`;

// A flat ODF presentation with one title frame per slide.
export const flatPresentation = (titles) => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
${titles.map((t, i) => `  <draw:page draw:name="page${i + 1}"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>${xml(t)}</text:p></draw:text-box></draw:frame></draw:page>`).join('\n')}
 </office:presentation></office:body>
</office:document>
`;

// LibreOffice writes a title frame that has no master behind it as a plain text box; PowerPoint's own
// files carry titles as title placeholders, so the slides are rewritten to that form.
const TITLE_PLACEHOLDERS = `
import sys, zipfile, re
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if re.fullmatch(r'ppt/slides/slide\\d+\\.xml', item.filename):
            text = data.decode('utf-8')
            text, n = re.subn(r'<p:cNvSpPr txBox="1"/><p:nvPr/>', '<p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr>', text, count=1)
            if n != 1:
                sys.exit('no title frame in ' + item.filename)
            data = text.encode('utf-8')
        zout.writestr(item, data)
`;

// A PPTX of one titled slide per entry of `titles`, written by LibreOffice, at `dest`.
export function presentation(home, titles, dest) {
  const source = path.join(home.root, 'deck-source.fodp');
  fs.writeFileSync(source, flatPresentation(titles));
  python(TITLE_PLACEHOLDERS, [convertWithOffice(home, source, 'pptx'), dest]);
  return dest;
}

// A PDF of one page per entry of `pages`, written by LibreOffice, at `dest`.
export function pdf(home, pages, dest) {
  const source = path.join(home.root, 'text-source.fodt');
  fs.writeFileSync(source, flatText(pages));
  fs.copyFileSync(convertWithOffice(home, source, 'pdf'), dest);
  return dest;
}

// Page code that binds `h` to the editor handle of the window's active tab, through the shell's own
// module (the one an automation host talks to).
export const HANDLE = `const shell = await import(document.querySelector('script[type="module"]').src);
  const h = shell.handleOfKey(window.KovaSuiteTabs.snapshot().activeKey);
  if (!h) throw new Error('no editor handle for the active tab');`;

export const handle = (road, win, body) => road.eval(win, `${HANDLE}\n${body}`);
