// The real engine module in a worker thread, driven through EngineClient as the page drives it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { EngineClient, resetSharedModuleForTests } from '../engine-client.js';
import { canForceEdit, EDITABLE_LOCK_REASONS } from '../save-texts.js';
import { validateModel } from '../model-check.js';
import { docx, fakeFonts, imageBody, NodeWorker, PNG, REL_BASE, sfnt } from './helpers.mjs';

const WORKER_JS = process.env.KOVA_WRITER_WORKER_JS;
const WASM = process.env.KOVA_WRITER_WASM;

function newClient(fonts) {
  assert.ok(WORKER_JS && WASM, 'KOVA_WRITER_WORKER_JS and KOVA_WRITER_WASM must be set');
  resetSharedModuleForTests();
  const workers = [];
  const client = new EngineClient({
    workerSource: readFileSync(WORKER_JS, 'utf8'),
    createWorker: (url, options) => { const w = new NodeWorker(url, options); workers.push(w); return w; },
    compileAsset: async () => WebAssembly.compile(readFileSync(WASM)),
    fetchAsset: async () => readFileSync(WASM).buffer,
    fonts,
  });
  return { client, worker: () => workers[0] };
}

const textRuns = (model) => model.blocks.flatMap((b) => (b.runs || []).filter((r) => r.type === 'text'));

test('open, plan and save through the worker: original, precision, consent for general', async (t) => {
  const { client } = newClient();
  t.after(() => client.destroy());
  assert.equal(await client.ready, '0.13.0');
  const bytes = docx(imageBody('rId7', 'first paragraph') + '<w:p><w:r><w:t>둘째 문단</w:t></w:r></w:p>', {
    parts: { 'word/media/image1.png': PNG },
    rels: `<Relationship Id="rId7" Type="${REL_BASE}image" Target="media/image1.png"/>`,
  });
  const model = validateModel(await client.open(bytes));
  const image = model.blocks[0].runs[0];
  assert.equal(image.src, `data:image/png;base64,${Buffer.from(PNG).toString('base64')}`);

  // Unchanged: the images travel as references and the saved file is the source.
  assert.equal((await client.plan(model)).mode, 'original');
  const unchanged = await client.save(model);
  assert.deepEqual(new Uint8Array(unchanged.bytes), bytes);
  assert.equal(unchanged.report.mode, 'original');
  assert.deepEqual(new Uint8Array(await client.original()), bytes);

  // One text edit.
  const edited = structuredClone(model);
  textRuns(edited).find((r) => r.text === '둘째 문단').text = '바뀐 & 문단';
  const plan = await client.plan(edited);
  assert.deepEqual([plan.mode, plan.changedTextNodes], ['precision', 1]);
  const saved = await client.save(edited);
  assert.equal(saved.report.mode, 'precision');
  assert.ok(saved.report.packageAudit.parts.some((p) => p.name === 'word/document.xml' && p.state === 'changed'));

  // An inserted picture travels in full; a paragraph more needs the general writer.
  const grown = structuredClone(model);
  grown.blocks.push({ id: 'n1', type: 'paragraph', para: {}, runs: [
    { type: 'text', text: '새 문단', marks: {} },
    { type: 'image', src: 'data:image/png;base64,' + Buffer.from(PNG).toString('base64').replace('ggg', 'ggA'), width: 20, height: 20, marks: {} },
  ] });
  await assert.rejects(client.save(grown), (err) => {
    assert.equal(err.code, 'GENERAL_EXPORT_REQUIRED');
    assert.equal(err.message, '일반 DOCX 내보내기를 명시적으로 선택해 주세요.');
    assert.equal(err.plan.mode, 'general');
    assert.equal(err.plan.reason, '문단·표 구조 추가 또는 삭제');
    return true;
  });
  const general = await client.save(grown, 'general');
  assert.equal(general.report.mode, 'general');
  assert.deepEqual(general.report.packageAudit.missingRelationships, []);
  const reopened = await client.open(general.bytes);
  assert.deepEqual(textRuns(reopened).map((r) => r.text), ['first paragraph', '둘째 문단', '새 문단']);
  assert.equal(reopened.blocks[2].runs[1].type, 'image');

  // A reference the engine never delivered is refused.
  const forged = structuredClone(reopened);
  forged.blocks[0].runs[0].src = 'kova-source-media:sha256:' + '0'.repeat(64);
  await assert.rejects(client.plan(forged), { message: 'unknown source media reference' });
  await assert.rejects(client.save({ ...reopened, modelVersion: 7 }), { message: 'unsupported model version' });
  await assert.rejects(client.save(reopened, 'precision'), { message: '잘못된 저장 방식' });
});

test('read-only documents: the three sentences, refusal, editing anyway', async (t) => {
  const { client } = newClient();
  t.after(() => client.destroy());
  const body = '<w:p><w:r><w:t>잠긴 글</w:t></w:r></w:p>';
  const protectedDoc = docx(body, {
    parts: { 'word/settings.xml': '<?xml version="1.0"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      '<w:documentProtection w:edit="readOnly" w:enforcement="1"/></w:settings>' },
    rels: `<Relationship Id="rId9" Type="${REL_BASE}settings" Target="settings.xml"/>`,
  });
  const signedDoc = docx(body, {
    parts: { '_xmlsignatures/sig1.xml': '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"/>', '_xmlsignatures/origin.sigs': '' },
    packageRels: '<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin" Target="_xmlsignatures/origin.sigs"/>',
  });
  const damagedDoc = docx(body + '<w:p><w:r><w:t>잘린');
  for (const [bytes, sentence] of [[protectedDoc, EDITABLE_LOCK_REASONS[0]], [signedDoc, EDITABLE_LOCK_REASONS[1]], [damagedDoc, EDITABLE_LOCK_REASONS[2]]]) {
    const model = await client.open(bytes);
    assert.equal(model.readOnly, true);
    assert.ok(model.warnings.includes(sentence), sentence);
    assert.ok(canForceEdit(model));
    const changed = structuredClone(model);
    textRuns(changed)[0].text = '고친 글';
    await assert.rejects(client.save(changed, 'general'), { message: '읽기 전용 문서는 변경하여 저장할 수 없습니다' });
    const lifted = await client.allowEdit();
    assert.deepEqual(lifted.reasons, [sentence]);
    assert.equal(lifted.model.readOnly, false);
    const again = structuredClone(lifted.model);
    textRuns(again)[0].text = '고친 글';
    const saved = await client.save(again, 'general');
    assert.equal(saved.report.mode, 'general');
  }
});

test('embedded fonts reach the page font set; destroy ends pending work', async (t) => {
  const env = fakeFonts();
  const { client } = newClient(env);
  t.after(() => client.destroy());
  const face = sfnt({ head: new Uint8Array(54), 'OS/2': new Uint8Array(10) });
  const key = '{00112233-4455-6677-8899-AABBCCDDEEFF}';
  const keyBytes = Buffer.from(key.replace(/[{}-]/g, ''), 'hex').reverse();
  const obfuscated = Uint8Array.from(face, (b, i) => (i < 32 ? b ^ keyBytes[i % 16] : b));
  const bytes = docx('<w:p><w:r><w:rPr><w:rFonts w:ascii="Face One"/></w:rPr><w:t>x</w:t></w:r></w:p>', {
    parts: {
      'word/fontTable.xml': '<?xml version="1.0"?><w:fonts xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:font w:name="Face One">' +
        `<w:embedBold r:id="rId1" w:fontKey="${key}"/></w:font></w:fonts>`,
      'word/_rels/fontTable.xml.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        `<Relationship Id="rId1" Type="${REL_BASE}font" Target="fonts/font1.odttf"/></Relationships>`,
      'word/fonts/font1.odttf': obfuscated,
    },
    rels: `<Relationship Id="rId3" Type="${REL_BASE}fontTable" Target="fontTable.xml"/>`,
  });
  await client.open(bytes);
  const info = client.fonts.info();
  assert.deepEqual(info.map((f) => [f.family, f.weight, f.style, f.editable, f.bytes]), [['Face One', '700', 'normal', true, face.length]]);
  const [registered] = [...env.added];
  assert.deepEqual(new Uint8Array(registered.bytes).subarray(0, 32), face.subarray(0, 32).map((b, i) => b), 'de-obfuscated');
  assert.equal(client.fonts.family('Face One', true), info[0].alias);

  const pending = client.request('new');
  client.destroy();
  await assert.rejects(pending, { message: '엔진이 종료되었습니다.' });
});
