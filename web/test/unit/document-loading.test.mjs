// Document loading in Node: the consent rules over the per-format limits, reading, progress
// parsing, and the ZIP pre-check in a real worker thread (zlib behind the inflate interface).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { formatValue, policies, recommendedCeiling } from '../../kit/loading/policies.js';
import { advance, fractionOf, START, stepOf } from '../../kit/loading/progress.js';
import { LoadSession } from '../../kit/loading/session.js';
import { installWebWorker, liveWorkers } from '../support/web-worker.mjs';
import { mismatch, summarize, zipCases } from '../support/zip-cases.mjs';
import { makeZip } from '../support/zip.mjs';

const MiB = 1_048_576;

/** A headless session that answers every question with `answer` and records them. */
function session(kind, answer = true) {
  const asked = [];
  const s = new LoadSession(kind, 'a', {
    headless: true,
    confirm: (message, info) => {
      asked.push({ message, ...info });
      return typeof answer === 'function' ? answer(info) : answer;
    },
  });
  return { s, asked };
}

describe('consent', () => {
  test('questions, refusals and passes from the limits', async () => {
    const LARGE_FILE = '파일 크기가 기본 허용량(30.0 MiB)을 넘습니다: 31.0 MiB. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?';
    const cases = [
      // kind, metric, value, outcome: 'pass' | level of the question | error text
      ['xlsx', 'file', 30 * MiB, 'pass'],
      ['xlsx', 'file', 31 * MiB, 'large', LARGE_FILE],
      ['xlsx', 'file', 130 * MiB, 'beyond',
        '파일 크기가 권장 상한(120.0 MiB)을 넘습니다: 130.0 MiB. 이 기기에서 매우 느리거나, 메모리가 부족해 열기에 실패하거나 화면이 멈출 수 있습니다. 편집 중인 다른 문서는 저장해 두는 것이 좋습니다. 그래도 열까요?'],
      ['xlsx', 'sheets', 21, 'large',
        '이 파일에는 시트가 21개 있습니다. 시트가 20개를 넘으면 열기·편집이 느려지거나 메모리 부족으로 문제가 생길 수 있습니다. 계속 열까요?'],
      ['xlsx', 'sheets', 100, 'large'],
      ['xlsx', 'sheets', 101, 'beyond'],
      ['xlsx', 'cells', 40_001, 'large',
        '전체 셀 수가 기본 허용량(40,000개)을 넘습니다: 40,001개. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?'],
      ['docx', 'layoutMs', 31_000, 'large',
        '페이지 계산 시간가 기본 허용량(30초)을 넘습니다: 31초. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?'],
      ['docx', 'file', 300 * MiB, Error,
        '파일 크기(300.0 MiB)가 너무 커서 열 수 없습니다. Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.'],
      ['docx', 'entries', 32_769, Error,
        '내부 항목 수(32,769개)가 너무 커서 열 수 없습니다. Word 문서 엔진이 내부 항목을 32,768개까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 Microsoft Word에서 열어 주세요.'],
      ['docx', 'entries', 32_768, 'large'],
      ['docx', 'xmlElements', 2_400_001, Error],
      ['hwpx', 'entry', 257 * MiB, Error,
        '압축 해제한 내부 항목(257.0 MiB)가 너무 커서 열 수 없습니다. 한글 문서 엔진이 내부 XML 항목 하나를 256 MiB까지만 읽을 수 있습니다. 문서를 나누어 저장하거나 한컴오피스에서 열어 주세요.'],
      ['pptx', 'file', 2_049 * MiB, Error,
        '파일 크기(2049.0 MiB)가 브라우저에서 한 번에 다룰 수 있는 크기(2048.0 MiB)를 넘어 열 수 없습니다. 파일을 나누거나 데스크톱 앱에서 열어 주세요.'],
      ['pptx', 'entry', 2_048 * MiB, 'beyond'],
      ['jtd', 'pages', 1_001, 'large'],
      ['pdf', 'entries', 1e9, 'pass'],
      ['md', 'cells', 1e9, 'pass'],
    ];
    for (const [kind, metric, value, outcome, text] of cases) {
      const where = `${kind} ${metric} ${value}`;
      const { s, asked } = session(kind);
      if (outcome === Error) {
        await assert.rejects(s.check(metric, value), (err) => err.name === 'Error' && (text === undefined || err.message === text), where);
        assert.equal(asked.length, 0, `${where}: no question before a refusal`);
        continue;
      }
      await s.check(metric, value);
      if (outcome === 'pass') {
        assert.equal(asked.length, 0, where);
        continue;
      }
      assert.equal(asked.length, 1, where);
      assert.equal(asked[0].level, outcome, where);
      if (text) assert.equal(asked[0].message, text, where);
      const normal = policies[kind][metric];
      assert.deepEqual([asked[0].normal, asked[0].ceiling], [normal, recommendedCeiling(kind, metric, normal)], where);
      assert.equal(s.beyondCeiling, outcome === 'beyond', where);
    }
  });

  test('approval reaches the ceiling, a second one is unlimited, and metrics stay apart', async () => {
    const { s, asked } = session('xlsx');
    assert.equal(s.allowance('file'), 30 * MiB);
    assert.equal(s.allowance('pages'), Infinity, 'no policy, no limit');
    await s.check('file', 31 * MiB);
    assert.equal(s.allowance('file'), 120 * MiB);
    await s.check('file', 119 * MiB);
    assert.equal(asked.length, 1, 'within the approved ceiling: no second question');
    await s.check('file', 121 * MiB);
    assert.deepEqual(asked.map((a) => a.level), ['large', 'beyond']);
    assert.equal(s.allowance('file'), Infinity);
    await s.check('file', 1_000 * MiB);
    await s.check('entries', 3_001);
    assert.deepEqual(asked.map((a) => a.metric), ['file', 'file', 'entries'], 'every other metric asks on its own');
  });

  test('a refusal cancels the session; no way to ask is an error', async () => {
    const { s } = session('xlsx', false);
    await assert.rejects(s.check('file', 31 * MiB), { name: 'AbortError', message: '문서 열기를 취소했습니다.' });
    assert.equal(s.signal.aborted, true);
    await assert.rejects(s.check('file', 1), { name: 'AbortError' }, 'a cancelled session refuses everything');

    const bare = new LoadSession('xlsx', 'a', { headless: true });
    await assert.rejects(bare.check('file', 31 * MiB), { message: '큰 문서를 열기 위한 사용자 동의가 필요합니다.' });
    assert.throws(() => new LoadSession('zip', 'a', { headless: true }), { name: 'TypeError', message: '알 수 없는 문서 형식' });
    assert.equal(bare.name, 'a');
    assert.equal(new LoadSession('pdf', '', { headless: true }).name, '문서');
  });

  test('cancelling while the question is open ends the wait', async () => {
    const { s } = session('xlsx', () => new Promise(() => {}));
    const pending = s.check('file', 31 * MiB);
    s.cancel();
    await assert.rejects(pending, { name: 'AbortError' });
  });
});

test('values as people read them', () => {
  const cases = [
    ['file', 31.04 * MiB, 'ko', '31.0 MiB'],
    ['total', 2.25 * MiB, 'en', '2.3 MiB'],
    ['layoutMs', 31_400, 'ko', '31초'],
    ['layoutMs', 31_600, 'en', '32 s'],
    ['cells', 40_001, 'ko', '40,001개'],
    ['cells', 40_001, 'en', '40,001'],
    ['slides', 4_001, 'ja', '4,001'],
  ];
  for (const [metric, value, lang, want] of cases) assert.equal(formatValue(metric, value, lang), want, `${metric} ${lang}`);
});

test('progress messages move the steps forward only, and the bar never back', () => {
  const cases = [
    ['파일 읽기 40%', 1, 0.4],
    ['파일을 읽는 중…', 1, null],
    ['압축 해제·검사 3 / 12', 2, 0.25],
    ['문서 구조를 확인하는 중…', 2, null],
    ['페이지 계산 1,000 / 2,000', 3, 0.5],
    ['화면을 그리는 중 150%', 3, 1],
    ['잠시만요', -1, null],
  ];
  for (const [message, step, fraction] of cases) {
    assert.equal(stepOf(message), step, message);
    assert.equal(fractionOf(message), fraction, message);
  }
  let s = advance(START, '파일 읽기 50%');
  assert.deepEqual([s.step, s.bar], [1, 0.2]);
  s = advance(s, '압축 해제·검사 1 / 2');
  assert.deepEqual([s.step, s.bar], [2, 0.56]);
  s = advance(s, '파일 읽기 10%');
  assert.deepEqual([s.step, s.bar], [2, 0.56], 'an earlier step does not come back');
  s = advance(s, '검사 0 / 2');
  assert.equal(s.bar, 0.56, 'the bar keeps its maximum');
  s = advance(s, '화면 준비');
  assert.deepEqual([s.step, s.bar, s.fraction], [3, 0.76, null]);
});

describe('reading', () => {
  test('blobs, buffers and views; anything else is refused', async () => {
    const bytes = new Uint8Array([1, 2, 3, 4]);
    const progress = [];
    const s = new LoadSession('pdf', 'a', { headless: true, onProgress: (m) => progress.push(m) });
    assert.deepEqual([...(await s.read(new Blob([bytes])))], [1, 2, 3, 4]);
    assert.equal(await s.read(bytes), bytes, 'a Uint8Array is used as it is');
    const view = new DataView(bytes.buffer, 1, 2);
    const read = await s.read(view);
    assert.deepEqual([read.buffer === bytes.buffer, ...read], [true, 2, 3]);
    assert.deepEqual([...(await s.read(bytes.buffer))], [1, 2, 3, 4]);
    await assert.rejects(s.read('text'), { name: 'TypeError', message: 'File, ArrayBuffer 또는 Uint8Array가 필요합니다.' });
    assert.ok(progress.includes('파일을 읽는 중…'));
  });

  test('the file size is checked before reading', async () => {
    let read = false;
    const big = { size: 300 * MiB, arrayBuffer: () => ((read = true), Promise.resolve(new ArrayBuffer(0))) };
    await assert.rejects(new LoadSession('docx', 'a', { headless: true }).read(big), /너무 커서 열 수 없습니다/);
    assert.equal(read, false);
  });

  test('race and checkpoints follow cancellation', async () => {
    const s = new LoadSession('pdf', 'a', { headless: true });
    assert.equal(await s.race(Promise.resolve(5)), 5);
    let rejectLate;
    const late = new Promise((_, reject) => {
      rejectLate = reject;
    });
    const raced = s.race(late);
    const calls = [];
    const off = s.onCancel(() => calls.push('removed'));
    off();
    s.onCancel((reason) => calls.push(reason.name));
    s.cancel();
    s.cancel();
    await assert.rejects(raced, { name: 'AbortError' });
    rejectLate(new Error('after the cancel')); // swallowed
    assert.deepEqual(calls, ['AbortError']);
    await assert.rejects(s.checkpoint('x'), { name: 'AbortError' });
    await assert.rejects(s.race(Promise.reject(new Error('late'))), { name: 'AbortError' });
    s.close();
    assert.equal(s.closed, true);
  });
});

describe('ZIP pre-check in a worker thread', () => {
  let uninstall;
  before(() => {
    uninstall = installWebWorker();
  });
  after(() => uninstall());

  test('the case table', async () => {
    const failures = [];
    const queue = zipCases();
    // A few at a time: starting a worker thread is the slow part.
    const runner = async () => {
      for (let c = queue.shift(); c; c = queue.shift()) await runCase(c);
    };
    const runCase = async (c) => {
      const asks = [];
      const s = new LoadSession(c.kind, 'a', { headless: true, confirm: (_, i) => (asks.push(`${i.metric}:${i.level}`), true) });
      let got;
      try {
        got = { summary: summarize(await s.prepareZip(c.bytes, { retainParts: c.retainParts })), asks };
      } catch (err) {
        got = { error: err.message, asks };
      } finally {
        s.close();
      }
      const why = mismatch(c.want, got);
      if (why) failures.push(`${c.name}: ${why}`);
    };
    await Promise.all(Array.from({ length: 6 }, runner));
    assert.deepEqual(failures, []);
  });

  test('the caller keeps its bytes, and records describe every entry', async () => {
    const bytes = makeZip([{ name: 'a.xml', data: '<a/>' }, { name: 'b.bin', data: 'bb', method: 0 }]);
    const before = bytes.slice();
    const s = new LoadSession('pptx', 'a', { headless: true });
    const { parts, records } = await s.prepareZip(bytes);
    assert.deepEqual(bytes, before);
    assert.equal(new TextDecoder().decode(parts.get('a.xml')), '<a/>');
    assert.deepEqual(records.map(({ name, method, length }) => [name, method, length]), [['a.xml', 8, 4], ['b.bin', 0, 2]]);
    assert.deepEqual([...bytes.subarray(records[1].start, records[1].start + records[1].packed)], [98, 98]);
  });

  test('cancelling during a consent question rejects and ends the worker', async () => {
    let asked;
    const question = new Promise((resolve) => {
      asked = resolve;
    });
    const s = new LoadSession('xlsx', 'a', { headless: true, confirm: () => (asked(), new Promise(() => {})) });
    const bytes = makeZip(Array.from({ length: 3_001 }, (_, i) => ({ name: `e/${i}`, data: '', method: 0 })));
    const run = s.prepareZip(bytes);
    await question;
    assert.equal(liveWorkers(), 1);
    s.cancel();
    await assert.rejects(run, { name: 'AbortError' });
    for (let i = 0; i < 100 && liveWorkers() > 0; i++) await new Promise((r) => setTimeout(r, 10));
    assert.equal(liveWorkers(), 0);
  });
});
