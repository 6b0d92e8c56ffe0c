// Cold start of the program with a 1 MB Markdown file named on the command line, until the document's
// text is visible in the editor, against the floor: a bare WebKitGTK window loading a static page to its
// DOMContentLoaded (bench/startup). Pairs alternate; each start has a fresh private home (cold web cache).
// Usage (under a display): node bench.mjs <build dir> [pairs]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Road, makeHome, sleep, waitFor } from '../../tests/e2e-road/lib/road.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const pairs = Number(process.argv[3] ?? 5);
const bare = path.join(build, 'bench/startup/bench_bare_webview');

function megabyteOfMarkdown() {
  const parts = ['# 로드 벤치 첫 머리\n\n'];
  let size = 0;
  for (let i = 0; size < 1 << 20; i++) {
    const block = `## 절 ${i}\n\n회의 내용을 정리한 문단 ${i}: The quick brown fox jumps over the lazy dog. 다람쥐 헌 쳇바퀴에 타고파.\n\n- 항목 ${i}.1\n- 항목 ${i}.2\n\n`;
    parts.push(block);
    size += Buffer.byteLength(block);
  }
  return parts.join('');
}

async function floorOnce(page) {
  const start = process.hrtime.bigint();
  await new Promise((resolve, reject) => {
    const child = spawn(bare, [page], { stdio: 'ignore' });
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`floor exited ${code}`))));
  });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function programOnce(doc) {
  const home = makeHome('bench');
  const start = process.hrtime.bigint();
  const road = await Road.start(home, [doc]);
  try {
    const main = await road.window('main', 60000);
    await waitFor('the text', () => road.eval(main, `
      const f = document.querySelector('iframe[data-kova-md-studio]');
      return !!f?.contentDocument?.querySelector('.cm-content')?.textContent.includes('로드 벤치 첫 머리');`), { timeout: 120000, every: 20 });
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    await road.stop();
    home.remove();
  }
}

const work = fs.mkdtempSync('/tmp/kova-road-bench-');
try {
  const doc = path.join(work, 'big.md');
  fs.writeFileSync(doc, megabyteOfMarkdown());
  const page = path.join(work, 'index.html');
  fs.writeFileSync(page, '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>KOVA Suite</title></head><body><h1>KOVA Suite</h1></body></html>');
  process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
  const rows = [];
  for (let i = 0; i < pairs; i++) {
    const program = await programOnce(doc);
    const floor = await floorOnce(page);
    rows.push({ program, floor, ratio: program / floor });
    console.log(`pair ${i + 1}: program ${program.toFixed(0)} ms, floor ${floor.toFixed(0)} ms, ratio ${(program / floor).toFixed(2)}`);
    await sleep(200);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ratio = median(rows.map((r) => r.ratio));
  console.log(`median: program ${median(rows.map((r) => r.program)).toFixed(0)} ms, floor ${median(rows.map((r) => r.floor)).toFixed(0)} ms, ratio ${ratio.toFixed(2)} (bar 2.5): ${ratio <= 2.5 ? 'within' : 'OVER'}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
