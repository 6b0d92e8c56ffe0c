// The cross-product opening router: the one extension table, routing to the host or the studio
// frame, and old Word files through the converter client.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { productFor as loaderProductFor } from '../../kit/embed/formats.js';
import { ACCEPT, EXTENSIONS, FORMATS } from '../../kit/opening/formats.js';
import { convertLegacy, makeOpening, productFor, route, routeInput } from '../../kit/opening/router.js';

const MiB = 1_048_576;
afterEach(() => {
  delete globalThis.window;
});

describe('the extension table', () => {
  test('one table for the router and the loader', () => {
    assert.ok(ACCEPT.startsWith('.doc,.docx,.dot,'));
    assert.ok(ACCEPT.endsWith(',.pdf'));
    const all = Object.values(EXTENSIONS).flat();
    assert.equal(new Set(all).size, all.length, 'no extension belongs to two products');
    assert.equal(ACCEPT.split(',').length, all.length);
    for (const [product, exts] of Object.entries(EXTENSIONS)) {
      for (const ext of exts) {
        assert.equal(productFor(`a.${ext.toUpperCase()}`), product, ext);
        assert.equal(loaderProductFor(`a.${ext}`), product, ext);
      }
    }
    const api = makeOpening();
    assert.ok(Object.isFrozen(api) && Object.isFrozen(api.formats));
    assert.equal(api.formats, FORMATS);
    assert.equal(FORMATS.hwp, 'hwp hwpx');
  });

  test('names', () => {
    const cases = [['보고서.hwp', 'hwp'], ['a.b.XLSX', 'spread'], ['deck.thmx', 'slides'], ['notes', null], ['md', null], ['x.zip', null], ['', null], [undefined, null]];
    for (const [name, want] of cases) assert.equal(productFor(name), want, String(name));
  });
});

describe('routing', () => {
  test('a foreign file goes to the host; the own product and unknown files stay', async () => {
    const calls = [];
    globalThis.window = { KOVA_OFFICE_ROUTE: async (file, product) => calls.push([file.name, product, await file.text()]) };
    assert.equal(await routeInput(new TextEncoder().encode('hwp bytes'), '보고서.hwp', 'writer'), true);
    assert.equal(await routeInput(new Uint8Array(1), 'a.docx', 'writer'), false);
    assert.equal(await routeInput(new Uint8Array(1), 'notes', 'writer'), false);
    assert.equal(await route(new File(['x'], 'sheet.csv'), 'slides'), true);
    assert.deepEqual(calls, [['보고서.hwp', 'hwp', 'hwp bytes'], ['sheet.csv', 'spread', 'x']]);
  });

  test('a host refusal reaches the caller', async () => {
    globalThis.window = { KOVA_OFFICE_ROUTE: () => Promise.reject(new Error('문서 열기 응답 시간이 초과되었습니다.')) };
    await assert.rejects(route(new File([''], 'a.pdf'), 'writer'), /응답 시간/);
  });

  test('inside a studio frame the frame element opens it; with neither the caller keeps it', async () => {
    const calls = [];
    globalThis.window = { frameElement: { __kovaOfficeOpen: async (file, product) => calls.push([file.name, product]) } };
    assert.equal(await route(new File([''], 'a.pptx'), 'hwp'), true);
    assert.deepEqual(calls, [['a.pptx', 'slides']]);
    globalThis.window = {
      get frameElement() {
        throw new Error('cross-origin');
      },
    };
    assert.equal(await route(new File([''], 'a.pptx'), 'hwp'), false);
  });
});

describe('old Word files', () => {
  /** A converter client whose `convert` answers `answer`; `made` counts the clients made. */
  function converter(answer) {
    const seen = { made: 0, calls: [] };
    globalThis.window = {
      KOVA_OFFICE_LEGACY: async () => {
        seen.made++;
        return { convert: async (bytes, options) => (seen.calls.push([bytes.length, options]), answer), reset() {} };
      },
    };
    return seen;
  }

  test('the converted file is named after the original', async () => {
    const seen = converter({ bytes: new Uint8Array([80, 75]), report: { status: 'ok' } });
    const out = await convertLegacy(new File(['doc'], '보고서.doc'), 'docx');
    assert.deepEqual([out.name, [...out.bytes], out.report], ['보고서-converted.docx', [80, 75], { status: 'ok' }]);
    assert.deepEqual(seen.calls, [[3, { filename: '보고서.doc', mode: 'best-effort' }]]);
    assert.equal((await convertLegacy(new File(['doc'], 'report.doc'), 'docx')).name, 'report-converted.docx');
  });

  test('converter answers without content are errors', async () => {
    converter({ error: 'encrypted/obfuscated DOC is unsupported', report: {} });
    await assert.rejects(convertLegacy(new File(['x'], 'a.doc'), 'docx'), { message: 'encrypted/obfuscated DOC is unsupported' });
    converter({ bytes: new Uint8Array(0) });
    await assert.rejects(convertLegacy(new File(['x'], 'a.doc'), 'docx'), { message: '변환할 수 있는 내용이 없습니다.' });
  });

  test('a file over 64 MiB is refused before the converter starts', async () => {
    const seen = converter({ bytes: new Uint8Array(1) });
    const big = { name: 'big.doc', size: 70 * MiB, arrayBuffer: () => assert.fail('read') };
    await assert.rejects(convertLegacy(big, 'docx'), /64 MiB까지 변환할 수 있습니다/);
    assert.equal(seen.made, 0);
  });

  test("an editor's own converter maker serves where the page has none", async () => {
    globalThis.window = {};
    let made = 0;
    const legacy = async () => (made++, { convert: async () => ({ bytes: new Uint8Array([1]) }), reset() {} });
    await assert.rejects(convertLegacy(new File(['x'], 'a.doc'), 'docx'), { message: '구형 Office 문서 변환 엔진을 사용할 수 없습니다.' });
    assert.equal((await convertLegacy(new File(['x'], 'a.doc'), 'docx', { legacy })).name, 'a-converted.docx');
    await convertLegacy(new File(['x'], 'b.doc'), 'docx', { legacy });
    assert.equal(made, 1);
  });

  test('the client is made once per page and forgotten when making it fails', async () => {
    let made = 0;
    let fail = true;
    globalThis.window = {
      KOVA_OFFICE_LEGACY: async () => {
        made++;
        if (fail) throw new Error('레거시 변환 엔진 파일을 읽을 수 없습니다.');
        return { convert: async () => ({ bytes: new Uint8Array(1) }), reset() {} };
      },
    };
    await assert.rejects(convertLegacy(new File(['x'], 'a.doc'), 'docx'), /읽을 수 없습니다/);
    fail = false;
    await convertLegacy(new File(['x'], 'a.doc'), 'docx');
    await convertLegacy(new File(['x'], 'b.doc'), 'docx');
    assert.equal(made, 2);
  });
});
