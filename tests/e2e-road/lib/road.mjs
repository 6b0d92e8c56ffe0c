// Runs the real program for one test: a private HOME, XDG folders and runtime folder; the test build
// (KOVA_E2E_PROGRAM) with its driver socket; screenshots of every window on failure; nothing left running.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const PROGRAM = process.env.KOVA_E2E_PROGRAM;
export const SHIPPED = process.env.KOVA_SUITE_PROGRAM;
export const OUT = process.env.KOVA_E2E_OUT || os.tmpdir();

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, fn, { timeout = 30000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await sleep(every);
  }
}

// A private home: every per-user folder the program and WebKit touch lies under it.
export function makeHome(tag) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `kova-road-${tag}-`));
  const dirs = { HOME: 'home', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_STATE_HOME: 'state', XDG_RUNTIME_DIR: 'run', TMPDIR: 'tmp' };
  const env = {};
  for (const [name, sub] of Object.entries(dirs)) {
    env[name] = path.join(root, sub);
    fs.mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  const docs = path.join(root, 'docs');
  fs.mkdirSync(docs);
  return { root, env, docs, remove: () => fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 }) };
}

function baseEnv(home, extra) {
  // Pages served from a folder or developer tools only when a caller asks, never from the caller's shell.
  const env = { ...process.env, ...home.env };
  delete env.KOVA_WEB_DIR;
  delete env.KOVA_DEVTOOLS;
  Object.assign(env, extra);
  env.KOVA_UPDATE_FIRST_SECS ??= '3600';  // no update check unless a test asks for one
  env.NO_AT_BRIDGE = '1';
  env.GTK_A11Y = 'none';
  return env;
}

// Runs a program to its end (the shipped binary for one-shot starts); resolves {code, signal, stdout, stderr}.
export function runToEnd(program, args, home, { env = {}, cwd, timeout = 30000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: baseEnv(home, env), cwd: cwd || home.env.HOME, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${path.basename(program)} ${args.join(' ')} did not end within ${timeout} ms\n${stderr}`));
    }, timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// The processes started by `pid`, its children's children included (WebKit's page, network and GPU
// processes), read from /proc.
export function descendants(pid) {
  const parent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const [child, pp] of parent) if (pp === p) {
      out.push(child);
      walk(child);
    }
  };
  walk(pid);
  return out;
}

// A process's start time: with the number it tells one process from a later one given the same number
// (the machine starts so many processes that numbers come round within a flow). Null once it has ended:
// a zombie holds nothing, and an orphan's is reaped only when the machine's init gets to it.
function started(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return fields[0] === 'Z' ? null : fields[19];
  } catch {
    return null;
  }
}

/** The processes `pid` started, as a map of number to start time, for `reap`. */
export function helpersOf(pid, into = new Map()) {
  for (const child of descendants(pid)) if (!into.has(child)) into.set(child, started(child));
  return into;
}

// Ends the processes (already orphaned helpers of a program that ended) and waits until they are gone.
// Only the very processes that were seen: a number now held by another process is left alone.
export async function reap(helpers, grace = 3000) {
  const alive = () => [...helpers].filter(([pid, start]) => start !== null && started(pid) === start).map(([pid]) => pid);
  const end = Date.now() + grace;
  while (alive().length && Date.now() < end) await sleep(50);
  for (const pid of alive()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended just now
    }
  }
  while (alive().length) await sleep(20);
}

// The first of the program's windows where the page code `check` answers truthily: [window, answer]. A PDF
// or slide editor's first page can take minutes to appear on a loaded machine, hence the long default.
export function windowWith(road, what, check, timeout = 180000) {
  return waitFor(what, async () => {
    for (const w of await road.windows()) {
      const value = await road.eval(w, check).catch(() => null);
      if (value) return [w, value];
    }
    return null;
  }, { timeout });
}

export class Road {
  // Starts the test build with `args`; resolves once the driver answers.
  static async start(home, args, { env = {}, cwd } = {}) {
    const road = new Road(home);
    const sock = path.join(home.env.XDG_RUNTIME_DIR, 'e2e-driver.sock');
    road.child = spawn(process.env.KOVA_E2E_PROGRAM, args, {
      env: baseEnv(home, { ...env, KOVA_E2E_DRIVER: sock }),
      cwd: cwd || home.env.HOME,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    road.exit = new Promise((resolve) => road.child.on('exit', (code, signal) => resolve({ code, signal })));
    road.helpers = new Map();
    road.watch = setInterval(() => {
      if (road.child.exitCode !== null || road.child.signalCode !== null) return;
      helpersOf(road.child.pid, road.helpers);
    }, 250);
    road.child.stdout.on('data', (d) => (road.log += d));
    road.child.stderr.on('data', (d) => (road.log += d));
    try {
      road.socket = await waitFor('the driver socket', () => new Promise((resolve) => {
        const s = net.connect(sock);
        s.once('connect', () => resolve(s));
        s.once('error', () => resolve(null));
      }), { timeout: 60000 });
    } catch (e) {
      // The caller never gets the road to stop: a program left running (and the watch's timer) would keep
      // the test's process alive after the test ends.
      await road.stop();
      e.message += `\nprogram output (tail):\n${road.log.slice(-3000)}`;
      throw e;
    }
    let buffer = '';
    road.socket.setEncoding('utf8');
    road.socket.on('data', (d) => {
      buffer += d;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const answer = JSON.parse(buffer.slice(0, nl));
        buffer = buffer.slice(nl + 1);
        const waiting = road.waiting.get(answer.seq);
        road.waiting.delete(answer.seq);
        if (waiting) waiting(answer);
      }
    });
    road.socket.on('close', () => {
      for (const w of road.waiting.values()) w({ ok: false, error: 'the program went away' });
      road.waiting.clear();
    });
    return road;
  }

  constructor(home) {
    this.home = home;
    this.log = '';
    this.seq = 0;
    this.waiting = new Map();
  }

  request(req, timeout = 20000) {
    const seq = ++this.seq;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(seq);
        reject(new Error(`driver: no answer to ${req.op}`));
      }, timeout);
      this.waiting.set(seq, (answer) => {
        clearTimeout(timer);
        if (answer.ok) resolve(answer.value);
        else reject(new Error(`driver ${req.op}: ${answer.error}`));
      });
      this.socket.write(JSON.stringify({ ...req, seq }) + '\n');
    });
  }

  // The windows with their labels, as the page's global interface names them.
  async windows() {
    const list = await this.request({ op: 'windows' });
    for (const w of list) {
      w.label = await this.request({ op: 'eval', id: w.id, body: 'return window.__kovaHost ? window.__kovaHost.window.getCurrent().label : null' }).catch(() => null);
    }
    return list;
  }

  // A first window on a loaded machine can take a minute: WebKit starts its page process and the page its engines.
  async window(label, timeout = 90000) {
    return waitFor(`window ${label}`, async () => (await this.windows()).find((w) => w.label === label), { timeout });
  }

  // A page busy starting an editor (the editors share the window's page process) may answer late.
  eval(win, body, timeout = 60000) { return this.request({ op: 'eval', id: win.id, body }, timeout); }
  // Polls a page expression until it is truthy; returns its value.
  until(win, what, body, timeout = 30000) { return waitFor(what, () => this.eval(win, body), { timeout, every: 150 }); }
  keys(win, keys, text) { return this.request({ op: 'keys', id: win.id, keys, text }); }
  close(win) { return this.request({ op: 'close', id: win.id }); }
  click(win, x, y, count = 1, { shift = false } = {}) { return this.request({ op: 'click', id: win.id, x, y, count, shift }); }
  drag(win, x, y, x2, y2, steps = 8) { return this.request({ op: 'drag', id: win.id, x, y, x2, y2, steps }); }
  // Fingers ({x, y, x2, y2}) on a touch screen: down together, moved in `steps`, lifted; `count` times.
  touch(win, fingers, { steps = 0, count = 1 } = {}) { return this.request({ op: 'touch', id: win.id, fingers, steps, count }); }
  wheel(win, x, y, { up = true, ctrl = false, count = 1 } = {}) { return this.request({ op: 'wheel', id: win.id, x, y, up, ctrl, count }); }
  size(win, width, height) { return this.request({ op: 'size', id: win.id, width, height }); }
  drop(win, paths) { return this.request({ op: 'drop', id: win.id, paths }); }
  shot(win, file) { return this.request({ op: 'shot', id: win.id, path: file }); }

  async screenshots(name) {
    fs.mkdirSync(OUT, { recursive: true });
    const saved = [];
    for (const w of await this.request({ op: 'windows' }, 5000).catch(() => [])) {
      const file = path.join(OUT, `${name.replace(/[^\w.-]+/g, '_')}-${w.id}.png`);
      if (await this.shot(w, file).catch(() => null)) saved.push(file);
    }
    return saved;
  }

  // Waits for the program to end by itself.
  async ended(timeout = 20000) {
    let timer;
    const limit = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error('the program did not end')), timeout)));
    try {
      return await Promise.race([this.exit, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  // Ends the program if it still runs, then waits for WebKit's helper processes to go too.
  async stop() {
    if (this.socket) this.socket.destroy();
    clearInterval(this.watch);
    const helpers = this.helpers ?? new Map();
    if (this.child.exitCode === null && this.child.signalCode === null) {
      helpersOf(this.child.pid, helpers);
      this.child.kill('SIGTERM');
      const quiet = await Promise.race([this.exit, sleep(3000).then(() => null)]);
      if (!quiet) {
        this.child.kill('SIGKILL');
        await this.exit;
      }
    }
    await reap(helpers);
  }
}

// Adds to a failure of test `t` what the running program shows: a PNG of every window and its output,
// saved into the build folder.
export async function explainFailure(t, road, e) {
  if (!road) return;
  const shots = await road.screenshots(t.name);
  fs.mkdirSync(OUT, { recursive: true });
  fs.writeFileSync(path.join(OUT, `${t.name.replace(/[^\w.-]+/g, '_')}.log`), road.log);
  e.message += `\nscreenshots: ${shots.join(', ') || 'none'}\nprogram output (tail):\n${road.log.slice(-3000)}`;
}

// Runs `body(home, session)` in a private home across one or more program starts: `session.start(args)`
// stops the program still running first. On failure the last program's screenshots and output are saved
// into the build folder; the program is always stopped and the home removed.
export async function withHome(t, tag, body) {
  const home = makeHome(tag);
  const session = {
    road: null,
    async start(args, opts) {
      await session.stop();
      session.road = await Road.start(home, args, opts);
      return session.road;
    },
    async stop() {
      const road = session.road;
      session.road = null;
      if (road) await road.stop();
    },
  };
  try {
    await body(home, session);
  } catch (e) {
    await explainFailure(t, session.road, e);
    throw e;
  } finally {
    await session.stop();
    home.remove();
  }
}

// Runs `body(road)` against a program started with `args` (see withHome).
export async function withProgram(t, tag, args, body, { env = {}, setup } = {}) {
  await withHome(t, tag, async (home, session) => {
    const prepared = setup ? await setup(home) : {};
    const road = await session.start(typeof args === 'function' ? args(home, prepared) : args, { env: typeof env === 'function' ? env(home, prepared) : env });
    await body(road, home, prepared);
  });
}
