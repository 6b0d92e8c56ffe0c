// The OCR text layer on the real PDFium engine under node (the words come back through the
// engine's own extraction and through poppler, a reader that is not ours), and the page side's
// handling of the recogniser's results.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { MSG, OCR_MAX_WORDS } from '../../editors/pdf/worker/core.js';
import { makeOcrFont } from '../../editors/pdf/worker/ocrfont.js';
import { MIN_CONFIDENCE, OCR_TEXT, checkLanguage, createRecognizer, wordsOf } from '../../editors/pdf/host/ocr.js';
import { loadCore, tinyPdf } from './pdf-fixtures.mjs';

let dir;
let env;
before(async () => {
  dir = mkdtempSync(path.join(os.tmpdir(), 'kova-pdf-ocr-'));
  env = await loadCore();
});
after(() => rmSync(dir, { recursive: true, force: true }));

const rect = (x, y, width, height) => ({ origin: { x, y }, size: { width, height } });
const core = () => env.core;
const open = (bytes) => core().call('open', { bytes: bytes.slice(), name: 'scan.pdf' });
function poppler(bytes) {
  const file = path.join(dir, `p${Date.now()}-${Math.random().toString(36).slice(2)}.pdf`);
  writeFileSync(file, bytes);
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}
function darkPixels(img) {
  let n = 0;
  for (let i = 0; i < img.data.length; i += 4) if (img.data[i] < 200 || img.data[i + 1] < 200 || img.data[i + 2] < 200) n++;
  return n;
}

describe('the OCR text layer', () => {
  test('Korean and English words become invisible, searchable text in their boxes', async () => {
    await open(tinyPdf(['']));
    const before = await core().call('render', { pageIndex: 0, scale: 1 });
    const next = await core().call('ocrLayer', {
      pageIndex: 0,
      words: [
        { text: 'Invoice', rect: rect(20, 30, 60, 14) },
        { text: '합계금액', rect: rect(90, 30, 56, 14) },
        { text: 'kiwi', rect: rect(20, 80, 30, 10) },
      ],
    });
    assert.equal(next.revision, 1);
    assert.equal(next.dirty, true);
    assert.equal(next.canUndo, true);

    const text = await core().call('text', {});
    assert.match(text, /Invoice/);
    assert.match(text, /합계금액/);
    assert.match(text, /kiwi/);

    // The hit covers the word's box: baseline at 85 % and font size = box height.
    const [hit] = await core().call('search', { keyword: 'kiwi' });
    const r = hit.rects[0];
    assert.ok(Math.abs(r.origin.x - 20) < 1 && Math.abs(r.origin.y - 80) < 1.5, JSON.stringify(r));
    assert.ok(Math.abs(r.size.width - 30) < 1.5 && Math.abs(r.size.height - 10) < 1.5, JSON.stringify(r));
    assert.equal((await core().call('search', { keyword: '합계' })).length, 1);

    // Nothing shows: the page renders exactly as before.
    const shown = await core().call('render', { pageIndex: 0, scale: 1 });
    assert.equal(darkPixels(shown), darkPixels(before));

    // Another reader finds the same words in the saved file.
    const out = poppler(await core().call('save'));
    for (const w of ['Invoice', '합계금액', 'kiwi']) assert.ok(out.includes(w), out);

    // One undo step takes the layer away.
    await core().call('undo', {});
    assert.doesNotMatch(await core().call('text', {}), /kiwi/);
  });

  test('on a turned page the words land where they are shown', async () => {
    await open(tinyPdf(['']));
    await core().call('structure', { pageIndex: 0, action: 'rotate' });
    await core().call('ocrLayer', { pageIndex: 0, words: [{ text: 'turned', rect: rect(40, 100, 60, 20) }] });
    const [hit] = await core().call('search', { keyword: 'turned' });
    const r = hit.rects[0];
    assert.ok(Math.abs(r.origin.x - 40) < 1.5 && Math.abs(r.origin.y - 100) < 1.5, JSON.stringify(r));
    assert.ok(Math.abs(r.size.width - 60) < 2 && Math.abs(r.size.height - 20) < 2, JSON.stringify(r));
  });

  test('the layer size and the word boxes are checked before anything changes', async () => {
    const start = await open(tinyPdf(['']));
    const word = { text: 'a', rect: rect(1, 1, 10, 10) };
    const cases = [
      [{ words: Array.from({ length: OCR_MAX_WORDS + 1 }, () => word) }, MSG.ocrSize],
      [{ words: [] }, MSG.ocrSize],
      [{ words: [{ text: ' \u0001 ', rect: rect(1, 1, 10, 10) }] }, MSG.ocrSize],
      [{ words: [{ text: 'off', rect: rect(290, 1, 20, 10) }] }, MSG.rect],
      [{ words: [{ text: 'tiny', rect: rect(1, 1, 0.5, 10) }] }, MSG.rect],
    ];
    for (const [args, message] of cases) {
      await assert.rejects(core().call('ocrLayer', { pageIndex: 0, ...args }), { message });
    }
    const now = await core().call('info');
    assert.equal(now.revision, start.revision);
    assert.equal(now.canUndo, false);
    // Exactly the limit is accepted.
    const many = Array.from({ length: OCR_MAX_WORDS }, (_, i) => ({ text: `w${i}`, rect: rect((i % 50) * 5, Math.floor(i / 50) * 2, 5, 2) }));
    const done = await core().call('ocrLayer', { pageIndex: 0, words: many });
    assert.equal(done.revision, 1);
    assert.match(await core().call('text', {}), /w4999/);
  });

  test('the font carries every asked code point once, and leaves out what it cannot carry', () => {
    const font = makeOcrFont([...'가나A가'].map((c) => c.codePointAt(0)).concat([0x1f600, 0x07]));
    assert.deepEqual([...font.glyphs.keys()], [0x41, 0xac00, 0xb098]);
    assert.equal(String.fromCharCode(...font.bytes.subarray(0, 4)), '\0\u0001\0\0');
    assert.equal(font.advance(0xac00), 1000);
    assert.equal(font.advance(0x41), 600);
    assert.equal(font.advance(0x1f600), 0);
  });
});

describe('recognition results in the page', () => {
  const word = (text, confidence, x0, y0, x1, y1) => ({ text, confidence, bbox: { x0, y0, x1, y1 } });
  test('words below the confidence floor are dropped and boxes come back in points', () => {
    const data = {
      blocks: [
        {
          paragraphs: [
            {
              lines: [
                { words: [word('Hello', 91, 30, 60, 150, 96), word('~~', MIN_CONFIDENCE - 1, 160, 60, 180, 96), word('world', 80, 190, 60, 300, 96)] },
                { words: [word('noise', 12, 30, 120, 90, 140)] },
                { words: [word('둘째', 60, 30, 150, 90, 180)] },
              ],
            },
          ],
        },
      ],
    };
    const out = wordsOf(data, 3);
    assert.deepEqual(out.words.map((w) => w.text), ['Hello', 'world', '둘째']);
    assert.deepEqual(out.words[0].rect, { origin: { x: 10, y: 20 }, size: { width: 40, height: 12 } });
    assert.equal(out.text, 'Hello world\n둘째');
    assert.equal(out.confidence, 77);
    assert.deepEqual(wordsOf({ blocks: null }, 3), { words: [], text: '', confidence: 0 });
  });

  test('only the three languages are accepted, before any recogniser starts', async () => {
    for (const ok of ['kor+eng', 'kor', 'eng']) assert.equal(checkLanguage(ok), ok);
    assert.equal(checkLanguage(undefined), 'kor+eng');
    let started = 0;
    const recognize = createRecognizer({ files: (n) => `https://x.invalid/ocr/${n}`, create: async () => (started++, {}) });
    for (const bad of ['jpn', 'eng+kor', '', 'kor+eng+jpn', 7]) {
      assert.throws(() => checkLanguage(bad), { message: OCR_TEXT.language, code: -32602 });
      await assert.rejects(recognize(new Uint8Array(0), bad, 3), { message: OCR_TEXT.language });
    }
    assert.equal(started, 0);
  });

  test('the recogniser reads our own files, reports progress and is ended after its page', async () => {
    const seen = [];
    let terminated = 0;
    let options;
    const recognize = createRecognizer({
      files: (n) => `https://suite.example/v/abc/editors/pdf/ocr/${n}`,
      onProgress: (p) => seen.push(p),
      create: async (lang, oem, opts) => {
        options = { lang, oem, ...opts };
        return {
          async recognize() {
            opts.logger({ status: 'loading language traineddata', progress: 0.5 });
            opts.logger({ status: 'recognizing text', progress: 0.5 });
            opts.logger({ status: 'recognizing text', progress: 1 });
            return { data: { blocks: [{ paragraphs: [{ lines: [{ words: [word('A', 99, 0, 0, 3, 3)] }] }] }] } };
          },
          async terminate() {
            terminated++;
          },
        };
      },
    });
    const out = await recognize(new Uint8Array(1), 'eng', 3);
    assert.equal(out.words.length, 1);
    assert.deepEqual(seen, [0, 50, 100]);
    assert.equal(terminated, 1);
    assert.equal(options.lang, 'eng');
    assert.equal(options.workerPath, 'https://suite.example/v/abc/editors/pdf/ocr/worker.min.js');
    assert.equal(options.corePath, 'https://suite.example/v/abc/editors/pdf/ocr/tesseract-core-lstm.js');
    assert.equal(options.langPath, 'https://suite.example/v/abc/editors/pdf/ocr');
    assert.equal(options.workerBlobURL, false);
  });
});
