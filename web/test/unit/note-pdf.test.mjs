import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { imagesToPdf, noteCapable, notePdfName, pagePoints } from '../../app/note.js';

// Smallest baseline JPEG (1×1 grey), enough for a PDF reader to decode the page.
const JPEG = Uint8Array.from(
  Buffer.from(
    '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=',
    'base64',
  ),
);

const page = (w, h) => ({ jpeg: JPEG, width: 1, height: 1, pageWidth: w, pageHeight: h });

async function bytes(blob) {
  return Buffer.from(await blob.arrayBuffer());
}

test('image PDF: header, objects at the offsets the table gives, startxref at xref', async () => {
  const blob = imagesToPdf([page(595.276, 841.889), page(842, 595)]);
  assert.equal(blob.type, 'application/pdf');
  const buf = await bytes(blob);
  assert.equal(buf.subarray(0, 9).toString('latin1'), '%PDF-1.4\n');
  assert.deepEqual([...buf.subarray(9, 15)], [0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]);
  const text = buf.toString('latin1');
  const start = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)[1]);
  assert.equal(text.slice(start, start + 12), 'xref\n0 9\n000');
  const entries = text.slice(start).split('\n').slice(2, 11);
  assert.equal(entries[0], '0000000000 65535 f ');
  for (let id = 1; id < 9; id++) {
    const off = Number(entries[id].slice(0, 10));
    assert.match(entries[id], /^\d{10} 00000 n $/);
    assert.equal(text.slice(off, off + `${id} 0 obj\n`.length), `${id} 0 obj\n`, `object ${id}`);
  }
  assert.match(text, /<< \/Type \/Pages \/Count 2 \/Kids \[3 0 R 6 0 R\] >>/);
  assert.match(text, /\/MediaBox \[0 0 595.28 841.89\] \/Resources << \/XObject << \/Im0 5 0 R >> >> \/Contents 4 0 R/);
  const draw = 'q 595.28 0 0 841.89 0 0 cm /Im0 Do Q';
  assert.ok(text.includes(`<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`));
  assert.ok(text.includes(`/Filter /DCTDecode /Length ${JPEG.length} >>\nstream\n`));
  assert.match(text, /trailer\n<< \/Size 9 \/Root 1 0 R >>\n/);
});

test('image PDF: an outside reader accepts the file and sees the page sizes', { skip: !existsSync('/usr/bin/pdfinfo') }, async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'note-pdf-'));
  const file = path.join(dir, 'n.pdf');
  writeFileSync(file, await bytes(imagesToPdf([page(100, 200), page(300.5, 50), page(10, 10)])));
  const run = spawnSync('pdfinfo', ['-f', '1', '-l', '3', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  // A broken cross-reference table makes poppler rebuild it and say so on stderr.
  assert.equal(run.stderr.trim(), '');
  assert.match(run.stdout, /Pages:\s+3/);
  assert.match(run.stdout, /Page\s+2 size:\s+300.5 x 50 pts/);
});

test('page size in points and the note file name', () => {
  assert.deepEqual(pagePoints({ sourceWidth: 800, sourceHeight: 600 }, 1600, 1200, 2), { pageWidth: 600, pageHeight: 450 });
  assert.deepEqual(pagePoints({}, 1200, 900, 1.5), { pageWidth: 600, pageHeight: 450 });
  for (const [name, want] of [
    ['보고서.docx', '보고서.pdf'],
    ['a.b.hwp', 'a.b.pdf'],
    ['noext', 'noext.pdf'],
    ['', 'note.pdf'],
  ]) assert.equal(notePdfName(name), want);
});

test('tablet rule: overrides, iPad, Android tablets only', () => {
  const win = ({ url = 'https://x/', stored = null, ua = '', touch = 0, w = 1920, h = 1080 }) => ({
    location: { href: url },
    localStorage: { getItem: () => stored },
    navigator: { userAgent: ua, maxTouchPoints: touch },
    screen: { width: w, height: h },
  });
  const IPAD = 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)';
  const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)';
  const ANDROID = 'Mozilla/5.0 (Linux; Android 14)';
  const cases = [
    [{}, false],
    [{ url: 'https://x/?note=1' }, true],
    [{ url: 'https://x/?note=on' }, true],
    [{ url: 'https://x/?note=off', ua: IPAD, touch: 5 }, false],
    [{ stored: '1' }, true],
    [{ stored: '0', ua: IPAD, touch: 5 }, false],
    [{ stored: 'maybe', ua: IPAD, touch: 5 }, true],
    [{ ua: IPAD, touch: 5 }, true],
    [{ ua: MAC, touch: 5 }, true],
    [{ ua: MAC, touch: 0 }, false],
    [{ ua: ANDROID, touch: 5, w: 800, h: 1280 }, true],
    [{ ua: ANDROID, touch: 5, w: 390, h: 844 }, false],
    [{ ua: 'Mozilla/5.0 (iPhone)', touch: 5, w: 390, h: 844 }, false],
    [{ ua: 'Mozilla/5.0 (Windows NT 10.0)', touch: 10 }, false],
  ];
  for (const [spec, want] of cases) assert.equal(noteCapable(win(spec)), want, JSON.stringify(spec));
});
