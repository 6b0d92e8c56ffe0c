// XLS to XLSX, 50,000 rows by 10 columns with formulas: the WebAssembly
// converter run in Node through its worker script, against LibreOffice
// headless converting the same file, alternating, in one run.
//
//   node bench/legacy/bench.mjs [BUILD_DIR] [RUNS]
//
// The fixture is made once (python3-xlwt) in BUILD_DIR/bench/legacy. LibreOffice
// runs with a private profile there; it is started once before timing so its
// first-start profile creation is not counted. Prints the median wall time of
// each and the ratio; exits 1 when ours is not at least 5 times faster.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', '..', 'build'));
const runs = Number(process.argv[3] || 3);
const out = join(build, 'bench', 'legacy');
mkdirSync(out, { recursive: true });
const fixture = join(out, 'bench.xls');
const bundle = join(build, 'engines', 'legacy', 'worker.bundle.js');
const wasm = join(build, 'engines', 'legacy', 'core.wasm');
for (const f of [bundle, wasm]) if (!existsSync(f)) throw new Error(`${f} is missing: build the kova_legacy_worker target`);

function run(cmd, args, env = {}) {
  const start = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (r.status !== 0) throw new Error(`${cmd} failed: ${r.stderr}`);
  return seconds;
}

if (!existsSync(fixture)) {
  console.log('making the fixture with xlwt ...');
  run('/usr/bin/python3', [join(here, 'make_fixture.py'), fixture]);
}
const home = join(out, 'home');
mkdirSync(home, { recursive: true });
const office = ['-env:UserInstallation=file://' + join(out, 'lo-profile'), '--headless', '--norestore',
  '--convert-to', 'xlsx', '--outdir', join(out, 'lo'), fixture];
const ours = [join(here, 'convert_wasm.mjs'), bundle, wasm, fixture, join(out, 'ours.xlsx')];

run('soffice', office, { HOME: home });  // profile creation, not timed
const times = { ours: [], office: [] };
for (let i = 0; i < runs; i++) {
  times.ours.push(run(process.execPath, ours));
  times.office.push(run('soffice', office, { HOME: home }));
}
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const o = median(times.ours), l = median(times.office);
console.log(`input ${(statSync(fixture).size / 1048576).toFixed(1)} MiB, ${runs} runs each`);
console.log(`wasm converter in node: ${o.toFixed(2)} s (runs ${times.ours.map((t) => t.toFixed(2)).join(', ')})`);
console.log(`libreoffice headless:   ${l.toFixed(2)} s (runs ${times.office.map((t) => t.toFixed(2)).join(', ')})`);
console.log(`ratio ${(l / o).toFixed(1)}x (bar: 5x) ${l / o >= 5 ? 'PASS' : 'FAIL'}`);
process.exit(l / o >= 5 ? 0 : 1);
