// The session font store over a stand-in for the page's font set: adding files, installed
// fonts from a host provider or the browser, families a document asks for, faces for embedding.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { makeSession, variant } from '../../kit/fonts/session.js';
import { SESSION } from '../../kit/fonts/store.js';
import { makeTestFonts } from '../fonts/fonts.mjs';
import { removeTree } from '../support/tree.mjs';

let made;
let F;
before(async () => {
  made = await makeTestFonts();
  F = made.fonts;
});
after(() => made && removeTree(made.dir));

/** A window with a font set that records what is added and removed. */
function fakePage({ localFonts, granted = false } = {}) {
  const added = [];
  const fonts = {
    add: (f) => added.push(f),
    delete: (f) => added.splice(added.indexOf(f), 1),
  };
  class FontFace {
    constructor(family, source, descriptors) {
      Object.assign(this, { family, source, ...descriptors });
    }
    load() {
      return Promise.resolve(this);
    }
  }
  const win = {
    document: { fonts },
    FontFace,
    navigator: { permissions: { query: async () => ({ state: granted ? 'granted' : 'prompt' }) } },
  };
  win.top = win;
  if (localFonts) win.queryLocalFonts = async () => localFonts;
  return { win, added, session: makeSession({ window: win }), store: () => win[SESSION] };
}
const file = (name, buf) => ({ name, size: buf.byteLength, arrayBuffer: async () => buf.slice(0) });
const blobOf = (buf) => async () => new Blob([buf]);

describe('files the user adds', () => {
  test('the same file twice is registered once and changes the revision once', async () => {
    const page = fakePage();
    const first = await page.session.importFile(file('Plain.TTF', F.plain));
    const rev = page.store().revision;
    await page.session.importFile(file('plain.ttf', F.plain));
    assert.equal(page.store().revision, rev);
    assert.deepEqual(page.added.map((f) => [f.family, f.weight, f.style, f.stretch]), [['Kova Test Sans', '400', 'normal', '100%']]);
    assert.equal(first.origin, undefined);
    const snap = page.session.snapshot();
    assert.equal(snap.faces[0].sha256, createHash('sha256').update(new Uint8Array(F.plain)).digest('hex'));
    assert.deepEqual(page.session.sections(), [{ id: 'files', title: '추가한 글꼴', names: ['Kova Test Sans'] }]);
  });

  test('names, sizes and contents are checked', async () => {
    const page = fakePage();
    const cases = [
      [file('font.woff2', F.plain), 'TTF·OTF 글꼴 파일을 선택하세요.'],
      [{ name: 'big.otf', size: 33 * 1024 * 1024 }, '글꼴 파일은 32 MB 이하로 선택하세요.'],
      [file('fake.ttf', new TextEncoder().encode('not a font at all').buffer), '지원하는 TTF·OTF 글꼴 파일이 아닙니다.'],
    ];
    for (const [f, message] of cases) await assert.rejects(page.session.importFile(f), { message });
    assert.equal(page.store().revision, 0);
  });

  test('an optical-size face is registered under its legacy family only', async () => {
    const page = fakePage();
    await page.session.importFile(file('optical.ttf', F.optical));
    assert.deepEqual(page.added.map((f) => f.family), ['Kova Optic Display']);
  });
});

describe('installed fonts', () => {
  function provider() {
    const read = [];
    const faces = [
      { id: 'p1', family: 'Kova Test Sans', postscriptName: 'KovaTestSans-Regular', fullName: 'Kova Test Sans Regular', styleName: 'Regular', bytes: F.plain },
      { id: 'p2', family: 'Kova Test Sans', postscriptName: 'KovaTestSans-Bold', fullName: 'Kova Test Sans Bold', styleName: 'Bold', bytes: F.bold },
      { id: 'p3', family: 'Kova Latin Only', postscriptName: 'KovaLatinOnly-Regular', fullName: 'Kova Latin Only Regular', styleName: 'Regular', bytes: F.latin },
    ];
    return {
      list: async () => faces.map(({ bytes, ...rest }) => rest),
      read: async (id) => {
        read.push(id);
        return faces.find((f) => f.id === id).bytes;
      },
      reads: read,
    };
  }

  test('a host provider: listing, a family loaded whole, the browser-shaped query', async () => {
    const host = provider();
    const win = { document: { fonts: { add() {}, delete() {} } }, FontFace: class { load() { return Promise.resolve(); } } };
    win.top = win;
    win[SESSION] = { provider: host };
    const session = makeSession({ window: win });
    assert.deepEqual(await session.loadSystem(), ['Kova Test Sans', 'Kova Latin Only']);
    await session.ensureFamily('kova test sans');
    assert.deepEqual(host.reads.sort(), ['p1', 'p2']);
    const imported = session.imported().map((f) => [f.postscriptName, f.origin, f.hostFontId]);
    assert.deepEqual(imported.sort(), [['KovaTestSans-Bold', 'system', 'p2'], ['KovaTestSans-Regular', 'system', 'p1']]);
    await session.ensureFamily('Kova Test Sans');
    assert.equal(host.reads.length, 2, 'faces already read are not read again');

    const shim = await win.queryLocalFonts({ postscriptNames: ['KovaLatinOnly-Regular'] });
    assert.deepEqual(shim.map((f) => [f.family, f.style]), [['Kova Latin Only', 'Regular']]);
    assert.equal((await (await shim[0].blob()).arrayBuffer()).byteLength, F.latin.byteLength);

    const faces = await session.embeddingFaces([{ family: 'Kova Test Sans', weight: 700, style: 'normal' }, 'Kova Latin Only']);
    assert.deepEqual(faces.map((f) => f.postscriptName).sort(), ['KovaLatinOnly-Regular', 'KovaTestSans-Bold']);
    assert.deepEqual(session.sections({ exclude: ['Kova Latin Only'] }), [{ id: 'system', title: '이 PC의 글꼴', names: ['Kova Test Sans'] }]);
  });

  test('without any source of installed fonts, and with an empty list', async () => {
    await assert.rejects(fakePage().session.loadSystem(), { message: '이 브라우저에서는 설치 글꼴 목록을 읽을 수 없습니다. 글꼴 파일을 추가하세요.' });
    await assert.rejects(fakePage({ localFonts: [] }).session.loadSystem(), { message: '설치 글꼴 목록이 비어 있습니다. 글꼴 파일을 추가하세요.' });
  });

  test('a localized name is found by reading candidates with the same style ending', async () => {
    // The browser lists the font under another name only; the document uses the font's own.
    const listed = [
      { family: 'Listed Other', fullName: 'Listed Other Regular', postscriptName: 'ListedOther-Regular', style: 'Regular', blob: blobOf(F.plain) },
      { family: 'Listed Bold', fullName: 'Listed Bold', postscriptName: 'ListedBold', style: 'Bold', blob: blobOf(F.bold) },
    ];
    const page = fakePage({ localFonts: listed, granted: true });
    await page.session.prepareFamilies(['Kova Test Sans Regular', 'bad<name>']);
    assert.deepEqual(page.session.imported().map((f) => f.postscriptName), ['KovaTestSans-Regular']);
    const silent = fakePage({ localFonts: listed, granted: false });
    await silent.session.prepareFamilies(['Kova Test Sans Regular']);
    assert.deepEqual(silent.session.imported(), [], 'no listing without the permission already granted');
  });

  test('a face that cannot be read fails the family once, after all were tried', async () => {
    const listed = [
      { family: 'Kova Test Sans', postscriptName: 'A', style: 'Regular', blob: async () => new Blob(['broken']) },
      { family: 'Kova Test Sans', postscriptName: 'B', style: 'Bold', blob: blobOf(F.bold) },
    ];
    const page = fakePage({ localFonts: listed });
    await page.session.loadSystem();
    await assert.rejects(page.session.ensureFamily('Kova Test Sans'), { message: '일부 글꼴을 읽을 수 없습니다.' });
    assert.deepEqual(page.session.imported().map((f) => f.postscriptName), ['KovaTestSans-Bold']);
  });
});

test('embedding variants', () => {
  const cases = [
    [400, 'normal', '400/normal'],
    ['600', 'italic', '700/italic'],
    [599, 'oblique', '400/italic'],
    ['bold', undefined, '700/normal'],
  ];
  for (const [w, s, want] of cases) assert.equal(variant(w, s), want);
});
