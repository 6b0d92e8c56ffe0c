// The loader's routing and entry URLs. Outside a browser it refuses to load; the URL rules are
// checked with a minimal stand-in for the page globals, through the failed import's message.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import embed, { PRODUCTS, VARIANTS, configure, loadProduct, productFor } from '../../kit/embed.js';

describe('productFor', () => {
  const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]);
  const cases = [
    ['report.PDF', undefined, 'pdf'],
    ['x.bin', pdf, 'pdf'],
    ['x.docx', pdf.buffer, 'pdf'],
    ['x.docx', pdf.subarray(0, 3), 'writer'],
    ['notes', undefined, null],
    ['a.xls', undefined, 'spread'],
    ['a.hml', undefined, 'writer'],
    ['deck.show', undefined, 'slides'],
    ['a.b.HWPX', undefined, 'hwp'],
    ['x.jttc', undefined, 'jtd'],
    ['README.markdown', undefined, 'md'],
    ['md', undefined, 'md'],
    ['archive.zip', undefined, null],
    ['', undefined, null],
  ];
  for (const [name, bytes, want] of cases) {
    test(`${name}${bytes ? ' with bytes' : ''} → ${want}`, () => assert.equal(productFor(name, bytes), want));
  }
});

test('constants are frozen and in order', () => {
  assert.deepEqual(PRODUCTS, ['writer', 'spread', 'slides', 'pdf', 'hwp', 'jtd', 'md']);
  assert.deepEqual(VARIANTS, ['editor', 'viewer']);
  assert.ok(Object.isFrozen(PRODUCTS) && Object.isFrozen(VARIANTS));
  assert.equal(embed.productFor, productFor);
});

test('outside a browser loading is refused', async () => {
  await assert.rejects(loadProduct('writer'), /브라우저에서만/);
});

describe('entry URLs', () => {
  before(() => {
    globalThis.window = {};
    globalThis.document = {};
    globalThis.location = { href: 'http://host.test/app/page.html' };
  });
  after(() => {
    delete globalThis.window;
    delete globalThis.document;
    delete globalThis.location;
    configure({ baseUrl: '/kova-office/', version: '' });
  });

  const urlOf = async (...args) => {
    const err = await loadProduct(...args).then(
      () => assert.fail('loaded'),
      (e) => e,
    );
    return /불러오지 못했습니다: (\S+)/.exec(err.message)[1];
  };

  test('a base without a trailing slash behaves as one with it, relative to the page', async () => {
    assert.equal(await urlOf('spread', { baseUrl: 'v/1/editors' }), 'http://host.test/app/v/1/editors/spread/spread.embed.js');
    assert.equal(await urlOf('spread', { baseUrl: '/v/1/editors/' }), 'http://host.test/v/1/editors/spread/spread.embed.js');
  });

  test('configure sets base and version; every entry then carries v', async () => {
    assert.deepEqual(configure({ baseUrl: '/eds', version: 7 }), { baseUrl: '/eds', version: '7' });
    assert.equal(await urlOf('pdf'), 'http://host.test/eds/pdf/pdf.embed.js?v=7');
    assert.equal(await urlOf('md', { variant: 'viewer' }), 'http://host.test/eds/md-viewer/md.viewer.js?v=7');
  });

  test('a failed import names the kind and the cause', async () => {
    const err = await loadProduct('hwp', { variant: 'viewer' }).catch((e) => e);
    assert.match(err.message, /^KOVA hwp 뷰어를 불러오지 못했습니다: \S+\n./);
  });

  const refused = [
    ['an unknown product', ['nope'], '알 수 없는 제품: nope (writer, spread, slides, pdf, hwp, jtd, md)'],
    ['an unknown variant', ['writer', { variant: 'lite' }], '알 수 없는 종류: lite (editor, viewer)'],
    ['the JTD viewer', ['jtd', { variant: 'viewer' }], 'JTD는 편집기를 읽기 전용으로 전환해 사용해 주세요. 별도 경량 뷰어는 제공하지 않습니다.'],
  ];
  for (const [name, args, message] of refused) {
    test(`${name} is refused synchronously`, () => {
      assert.throws(() => loadProduct(...args), { message });
    });
  }
});
