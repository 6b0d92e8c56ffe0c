import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FontContext, FONT_LOAD_WARNING, LOCAL_FONT_WARNING, usedFontNames } from '../font-context.js';
import { fakeFonts, sfnt } from './helpers.mjs';

const face = (family, extra = {}) => ({ bytes: sfnt({ head: new Uint8Array(54) }), family, weight: '400', style: 'normal',
  editable: true, subsetted: false, altName: '', ...extra });

test('faces register under per-family aliases; bad faces are skipped with one warning', async () => {
  const env = fakeFonts({ failFamilies: [] });
  const ctx = new FontContext(env);
  const n = ctx.number;
  await ctx.prepare([
    face('Alpha'),
    face('alpha', { weight: '700' }),
    face('Beta', { editable: false, altName: '베타' }),
    face('Gamma', { bytes: new Uint8Array(10) }),
    face('Delta', { weight: '500' }),
    face('Eps', { style: 'oblique' }),
    face('bad\u0001name'),
    face('Zeta', { bytes: [1, 2, 3] }),
  ], [{ name: 'Alpha', alternate: '알파' }, { name: 'ALPHA', alternate: 'ignored' }, { name: 'x', alternate: 'a\nb' }]);
  assert.equal(ctx.family('ALPHA', true), `KovaWriterEmbedded-${n}-1`);
  assert.equal(ctx.family('Beta', false), `KovaWriterEmbedded-${n}-2`);
  assert.equal(ctx.family('베타', false), `KovaWriterEmbedded-${n}-2`);
  assert.equal(ctx.family('Beta', true), null, 'preview-only faces are not for editing');
  assert.equal(ctx.family('Gamma', false), null);
  assert.deepEqual(ctx.warnings, [FONT_LOAD_WARNING]);
  assert.equal(ctx.alternate('alpha'), '알파');
  assert.equal(ctx.alternate('x'), null);
  assert.equal(env.added.size, 3);
  assert.deepEqual(ctx.info().map((f) => [f.family, f.weight, f.editable]),
    [['Alpha', '400', true], ['alpha', '700', true], ['Beta', '400', false]]);
  assert.match(ctx.styles([`KovaWriterEmbedded-${n}-1`]), /@font-face\{font-family:"KovaWriterEmbedded-\d+-1";src:url\(data:font\/ttf;base64,/);
  ctx.dispose();
  assert.equal(env.added.size, 0);
});

test('a family is editable only while all its faces are; failed loads warn', async () => {
  const env = fakeFonts({ failFamilies: [] });
  const ctx = new FontContext(env);
  await ctx.prepare([face('Mix'), face('Mix', { weight: '700', editable: false })], []);
  assert.equal(ctx.family('Mix', true), null);
  assert.ok(ctx.hasNonEditable());
  const failing = fakeFonts({ failFamilies: [`KovaWriterEmbedded-${FontContext.prototype.constructor.length}`] });
  const ctx2 = new FontContext({ ...failing, FontFace: class { load() { return Promise.reject(new Error('x')); } } });
  await ctx2.prepare([face('Broken')], []);
  assert.equal(ctx2.family('Broken', false), null);
  assert.deepEqual(ctx2.warnings, [FONT_LOAD_WARNING]);
});

test('used font names and local preparation of what no embedded face covers', async () => {
  const model = { blocks: [{ runs: [{ marks: { font: ' Arial ', fontEA: '맑은 고딕' } }, { marks: { font: 'arial' } }] }],
    styles: [{ marks: { font: 'Embedded' } }] };
  assert.deepEqual(usedFontNames(model).sort(), ['Arial', 'Embedded', '맑은 고딕'].sort());
  const asked = [];
  const ctx = new FontContext({ ...fakeFonts(), localFonts: { prepareFamilies: async (names) => { asked.push(...names); } } });
  await ctx.prepare([face('Embedded')], [{ name: 'Arial', alternate: 'Liberation Sans' }]);
  await ctx.prepareLocal(model, true);
  assert.deepEqual(asked.sort(), ['Arial', 'Liberation Sans', '맑은 고딕'].sort());
  const failing = new FontContext({ ...fakeFonts(), localFonts: { prepareFamilies: async () => { throw new Error('denied'); } } });
  await failing.prepareLocal(model, true);
  assert.deepEqual(failing.warnings, [LOCAL_FONT_WARNING]);
});
