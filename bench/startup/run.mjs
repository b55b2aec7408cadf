#!/usr/bin/env node
// Start-up of the desktop client to its loaded game page, against WebKitGTK's MiniBrowser
// opening the same packed content as a file:// URL. The two are launched one after the other,
// alternating which goes first, for N rounds; medians and the ratio ours/MiniBrowser are printed.
// Then the sound set: our shell with the loopback HTTPS game server serving the shipped presets,
// launched with its sound engine and without it (an init script of the harness keeps the
// engine's script from running), alternating, N rounds; medians and ratios with/without.
// Run by hand, never by the tests:
//
//   cmake --build build-bench --target tesmor tesmor_harness -j8
//   node bench/startup/run.mjs [--rounds N] [--build DIR] [--pki DIR] [--cold] [--verbose]
//                              [--only startup|sound] [--hold MS]
//
// The sound part needs the build's game-server origin (TESMOR_SERVER_ORIGIN in its CMakeCache,
// a https://localhost:PORT origin) and a test PKI for it (tests/support/make-test-pki.sh DIR;
// --pki defaults to <build>/pki): the server listens on that port with that certificate.
//
// Without a DISPLAY it re-runs itself under tests/support/with-display (Xvfb + openbox + D-Bus).
// --build defaults to $TESMOR_BENCH_BUILD or build-bench. By default each program gets one private
// HOME/XDG tree for the whole run and one untimed warm-up launch (a returning user's start);
// --cold gives every launch a fresh tree (a first start: caches, GStreamer registry, storage).
//
// Milestones, taken the same way for both where the programs allow it:
//   window  the program's top-level window enters the window manager's _NET_CLIENT_LIST
//           (openbox adds it when it maps the window); watched with `xprop -spy`, no polling.
//   loaded  ours: the harness build (the same shell plus a stdin script channel) first answers
//           true to `document.readyState === "complete" && typeof window.TesmorUpdater ===
//           "object"`, asked again 2 ms after each answer.
//           MiniBrowser: it runs with --exit-after-load, which closes it when the web view's load
//           finishes; "loaded" is when its window leaves _NET_CLIENT_LIST or the process
//           exits, whichever is seen first. MiniBrowser has no script channel, and this keeps
//           its content untouched.
//   both bounds are late by at most a poll or an X round trip, a few milliseconds.
//   paint   (sound part) the page's first-contentful-paint entry, placed on the same clock
//           through performance.timeOrigin: the title screen's first paint.
//   decoded (sound part) right after "loaded" the bench asks the engine for its audio context, as
//           the player's first click would, and waits until the whole set is decoded.
//   Each sound-part launch is held --hold ms (default 1000) after its last milestone, so the
//   peak memory of both variants covers the same settled page.
// Peak memory: the sum over the process tree (the shell or MiniBrowser with its web and network
// processes) of each process's VmHWM (peak RSS), sampled every 50 ms until the end of the launch.
// Shared pages count once per process, so it overstates both trees alike.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const root = resolve(new URL('../..', import.meta.url).pathname);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function parseArgs(argv) {
  const opts = { rounds: 10, build: process.env.TESMOR_BENCH_BUILD ?? join(root, 'build-bench'), pki: null, cold: false, verbose: false, only: null, hold: 1000 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--rounds') {
      opts.rounds = Number(value());
      if (!Number.isInteger(opts.rounds) || opts.rounds < 1) throw new Error('--rounds needs a positive whole number');
    } else if (a === '--build') opts.build = value();
    else if (a === '--pki') opts.pki = value();
    else if (a === '--only') {
      opts.only = value();
      if (!['startup', 'sound'].includes(opts.only)) throw new Error('--only takes startup or sound');
    } else if (a === '--hold') {
      opts.hold = Number(value());
      if (!Number.isFinite(opts.hold) || opts.hold < 0) throw new Error('--hold needs a number of milliseconds');
    } else if (a === '--cold') opts.cold = true;
    else if (a === '--verbose') opts.verbose = true;
    else if (a === '-h' || a === '--help') {
      console.log('usage: node bench/startup/run.mjs [--rounds N] [--build DIR] [--pki DIR] [--cold] [--verbose] [--only startup|sound] [--hold MS]');
      process.exit(0);
    } else throw new Error(`unknown argument ${a}`);
  }
  opts.build = resolve(opts.build);
  opts.pki = resolve(opts.pki ?? join(opts.build, 'pki'));
  return opts;
}

// --- the window manager's client list, as events -------------------------------------------

class ClientList {
  constructor() {
    this.ids = new Set();
    this.listeners = new Set();
    // xprop writes through stdio; line buffering makes each change arrive when it happens.
    this.proc = spawn('stdbuf', ['-oL', 'xprop', '-root', '-spy', '_NET_CLIENT_LIST'], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.first = new Promise((ok, fail) => {
      this.proc.once('error', fail);
      this.proc.once('exit', (code) => fail(new Error(`xprop -spy ended (${code})`)));
      createInterface({ input: this.proc.stdout }).on('line', (line) => {
        const at = performance.now();
        const ids = new Set((line.split('#')[1] ?? '').split(',').map((s) => s.trim()).filter(Boolean));
        const added = [...ids].filter((id) => !this.ids.has(id));
        const removed = [...this.ids].filter((id) => !ids.has(id));
        this.ids = ids;
        for (const fn of this.listeners) fn({ at, added, removed });
        ok();
      });
    });
  }
  on(fn) { this.listeners.add(fn); return () => this.listeners.delete(fn); }
  close() {
    const done = new Promise((r) => { if (this.proc.exitCode !== null || this.proc.signalCode !== null) r(); else this.proc.once('exit', r); });
    this.proc.kill('SIGTERM');
    return done;
  }
}

// --- process tree memory -------------------------------------------------------------------

function childrenOf(pid) {
  const out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch { /* gone */ }
  return out;
}

function treeOf(pid) {
  const all = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    all.push(p);
    todo.push(...childrenOf(p));
  }
  return all;
}

function hwmKiB(pid) {
  try {
    const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// Keeps the last VmHWM seen of every process that was ever in the tree: a child that exits
// keeps its last reading, the peak is monotonic so that reading is near its final one.
class TreeMemory {
  constructor(pid) {
    this.pid = pid;
    this.peaks = new Map();
    this.sample();
    this.timer = setInterval(() => this.sample(), 50);
  }
  sample() {
    for (const p of treeOf(this.pid)) {
      const kib = hwmKiB(p);
      if (kib !== null) this.peaks.set(p, kib);
    }
  }
  stop() {
    clearInterval(this.timer);
    return [...this.peaks.values()].reduce((a, b) => a + b, 0);
  }
  pids() { return [...this.peaks.keys()]; }
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// --- homes ---------------------------------------------------------------------------------

function makeHome(tag) {
  const dir = mkdtempSync(join(tmpdir(), `tesmor-bench-${tag}-`));
  const env = { HOME: dir, XDG_CONFIG_HOME: join(dir, 'config'), XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache') };
  for (const d of ['config', 'data', 'cache']) mkdirSync(join(dir, d));
  return { dir, env, remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

function childEnv(home, extra) {
  const env = { ...process.env, ...home.env, ...extra };
  delete env.TESMOR_TITLE;
  return env;
}

// --- one launch ----------------------------------------------------------------------------

// Starts cmd, watches the client list for its window, and waits for `loaded(ctx)` to resolve
// (or, for a program that quits once loaded, for its clean exit).
// Gives the milestones in milliseconds from spawn, and the tree's peak memory.
async function launch({ clients, cmd, args, env, loaded, exitsWhenLoaded = false, stdio = ['pipe', 'pipe', 'pipe'], timeout = 30000 }) {
  let windowId = null;
  let windowAt = null;
  let windowGoneAt = null;
  let onWindowGone = () => {};
  const gone = new Promise((r) => { onWindowGone = r; });
  const off = clients.on(({ at, added, removed }) => {
    if (windowId === null && added.length) [windowId, windowAt] = [added[0], at];
    if (windowId !== null && removed.includes(windowId) && windowGoneAt === null) {
      windowGoneAt = at;
      onWindowGone(at);
    }
  });
  const t0 = performance.now();
  const proc = spawn(cmd, args, { env, stdio });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const exited = new Promise((r) => proc.on('exit', (code, signal) => r({ code, signal, at: performance.now() })));
  const memory = new TreeMemory(proc.pid);
  const ctx = {
    proc,
    exited,
    t0,
    windowGone: () => gone,
  };
  let loadedAt;
  let timer;
  try {
    loadedAt = await Promise.race([
      loaded(ctx),
      exited.then((e) => (exitsWhenLoaded && e.code === 0 ? e.at : Promise.reject(new Error(`${cmd} exited (${e.code ?? e.signal})`)))),
      new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`${cmd}: not loaded after ${timeout} ms`)), timeout); }),
    ]);
  } catch (e) {
    e.message += stderr ? `\n--- its stderr (end) ---\n${stderr}` : '';
    throw e;
  } finally {
    clearTimeout(timer);
  }
  memory.sample();
  // Let the window event arrive if the load beat it through the pipes.
  for (let i = 0; windowAt === null && i < 50; i++) await sleep(10);
  const pids = memory.pids();
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
  const killer = setTimeout(() => proc.kill('SIGKILL'), 5000);
  const exit = await exited;
  clearTimeout(killer);
  const peakKiB = memory.stop();
  // The web and network processes follow their parent out; wait so rounds do not overlap.
  for (let i = 0; pids.some(alive) && i < 100; i++) await sleep(20);
  for (const p of pids.filter(alive)) { try { process.kill(p, 'SIGKILL'); } catch { /* gone */ } }
  off();
  return {
    window: windowAt === null ? null : windowAt - t0,
    loaded: loadedAt - t0,
    exit: exit.at - t0,
    peakMiB: peakKiB / 1024,
  };
}

// Ours: the harness build, asked about the page until it says it has loaded.
function ours(opts, clients, home) {
  const binary = join(opts.build, 'tests/e2e/tesmor_harness');
  return launch({
    clients,
    cmd: binary,
    args: [],
    env: childEnv(home, { TESMOR_MULTI: '1' }),
    loaded: ({ proc }) => new Promise((ok) => {
      let id = 0;
      const ask = () => proc.stdin.write(`${++id} document.readyState === "complete" && typeof window.TesmorUpdater === "object"\n`);
      proc.stdin.on('error', () => { /* it exited; the race reports that */ });
      createInterface({ input: proc.stdout }).on('line', (line) => {
        const at = performance.now();
        const m = /^(\d+) (ok|error) ?(.*)$/.exec(line);
        if (!m || Number(m[1]) !== id) return;
        if (m[2] === 'ok' && m[3] === 'true') ok(at);
        else setTimeout(ask, 2);
      });
      ask();
    }),
  });
}

// MiniBrowser: closes itself when the load finishes; its window leaving the client list marks it.
function miniBrowser(opts, clients, home, miniBrowserPath, url) {
  return launch({
    clients,
    cmd: miniBrowserPath,
    args: ['--exit-after-load', url],
    env: childEnv(home, {}),
    loaded: ({ windowGone }) => windowGone(),
    exitsWhenLoaded: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
}

function findMiniBrowser() {
  const known = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  if (existsSync(known)) return known;
  for (const dir of ['/usr/lib', '/usr/libexec']) {
    try {
      for (const sub of readdirSync(dir)) {
        const p = join(dir, sub, 'webkit2gtk-4.1/MiniBrowser');
        if (existsSync(p)) return p;
      }
    } catch { /* not there */ }
  }
  return null;
}

// --- statistics and output -----------------------------------------------------------------

function median(xs) {
  const v = xs.filter((x) => x !== null && Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return null;
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

const fmt = (x, unit = 'ms') => (x === null ? 'n/a' : `${x.toFixed(1)} ${unit}`);
const ratio = (a, b) => (a === null || b === null || b === 0 ? 'n/a' : `${(a / b).toFixed(2)}x`);

// --- the sound set -------------------------------------------------------------------------

// Kept from running in the "without" launches: the engine's script element is turned into an
// inert one the moment the parser inserts it, before its file is fetched.
const WITHOUT_SOUND_ENGINE = `new MutationObserver(function (records) {
  records.forEach(function (r) { r.addedNodes.forEach(function (n) {
    if (n.tagName === 'SCRIPT' && /tesmor_modules\\/sfx\\.js/.test(n.getAttribute('src') || '')) n.type = 'text/x-left-out';
  }); });
}).observe(document.documentElement || document, { childList: true, subtree: true });`;

function buildOrigin(build) {
  const cache = join(build, 'CMakeCache.txt');
  const m = existsSync(cache) && /^TESMOR_SERVER_ORIGIN:STRING=(.*)$/m.exec(readFileSync(cache, 'utf8'));
  return m ? m[1] : null;
}

// The loopback game server of the tests, serving the shipped presets to the page.
async function startPresetServer(opts, port) {
  const proc = spawn(process.execPath, [join(root, 'tests/support/https-server.mjs'), '--port', String(port), '--host', '127.0.0.1',
    '--watch-stdin', '1', '--cert', join(opts.pki, 'server.pem'), '--key', join(opts.pki, 'server-key.pem')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: proc.stdout });
  await new Promise((ok, fail) => { lines.once('line', ok); proc.once('exit', () => fail(new Error('the preset server ended'))); });
  const routes = {};
  for (const name of readdirSync(join(root, 'game-src/presets')).filter((n) => n.endsWith('.json'))) {
    routes[`/presets/${name}`] = { status: 200, headers: { 'access-control-allow-origin': '*', 'content-type': 'application/json' }, bodyFile: join(root, 'game-src/presets', name) };
  }
  const { request } = await import('node:https');
  await new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path: '/__control/routes', method: 'PUT', ca: readFileSync(join(opts.pki, 'ca.pem')), servername: 'localhost' }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? ok() : fail(new Error(`routes: ${res.statusCode}`))));
    });
    req.on('error', fail);
    req.end(JSON.stringify(routes));
  });
  return { close: () => { proc.stdin.end(); proc.kill(); } };
}

// One launch of ours for the sound part; `withEngine` false leaves the engine out.
function oursSound(opts, clients, home, withEngine, scriptFile) {
  const marks = { pageLoaded: null, paint: null, decoded: null, engine: null };
  const env = { TESMOR_MULTI: '1', TESMOR_HARNESS_TRUST_CERT: join(opts.pki, 'server.pem') };
  if (!withEngine) env.TESMOR_HARNESS_INIT_SCRIPT = scriptFile;
  return launch({
    clients,
    cmd: join(opts.build, 'tests/e2e/tesmor_harness'),
    args: [],
    env: childEnv(home, env),
    timeout: 60000,
    loaded: ({ proc, t0 }) => new Promise((ok) => {
      let id = 0;
      let step = 'loaded';
      const spawnEpoch = Date.now() - (performance.now() - t0);
      const ask = () => {
        id++;
        const script = {
          loaded: 'document.readyState === "complete" && typeof window.TesmorUpdater === "object"',
          start: 'window._tesmorSFX ? (window._tesmorSFX.unlock(), window._tesmorSFX.decoded().then(function (s) { window.__benchDecoded = s.decoded; }), "engine") : "absent"',
          decoded: 'window.__benchDecoded === undefined ? false : window.__benchDecoded',
          paint: '(function () { var e = performance.getEntriesByName("first-contentful-paint")[0]; return e ? performance.timeOrigin + e.startTime : null; })()',
        }[step];
        proc.stdin.write(`${id} ${script}\n`);
      };
      proc.stdin.on('error', () => { /* it exited; the race reports that */ });
      createInterface({ input: proc.stdout }).on('line', (line) => {
        const at = performance.now();
        const m = /^(\d+) (ok|error) ?(.*)$/.exec(line);
        if (!m || Number(m[1]) !== id) return;
        const value = m[2] === 'ok' && m[3] ? JSON.parse(m[3]) : null;
        if (step === 'loaded') {
          if (value === true) {
            marks.pageLoaded = at - t0;
            step = 'paint';
          }
          setTimeout(ask, step === 'paint' ? 0 : 2);
        } else if (step === 'paint') {
          marks.paint = typeof value === 'number' ? value - spawnEpoch : null;
          step = 'start';
          ask();
        } else if (step === 'start') {
          marks.engine = value;
          if (value === 'engine') {
            step = 'decoded';
            ask();
          } else setTimeout(() => ok(at), opts.hold);
        } else if (step === 'decoded') {
          if (typeof value === 'number') {
            marks.decoded = at - t0;
            marks.count = value;
            setTimeout(() => ok(at), opts.hold);
          } else setTimeout(ask, 2);
        }
      });
      ask();
    }),
  }).then((r) => ({ ...r, ...marks }));
}

async function soundPart(opts, clients) {
  const origin = buildOrigin(opts.build);
  const port = origin && /^https:\/\/localhost:(\d+)$/.exec(origin)?.[1];
  const missing = [];
  if (!port) missing.push(`TESMOR_SERVER_ORIGIN of ${opts.build} is not https://localhost:PORT (${origin})`);
  if (!existsSync(join(opts.pki, 'server.pem'))) missing.push(`no test PKI in ${opts.pki} (tests/support/make-test-pki.sh ${opts.pki})`);
  if (missing.length) {
    for (const m of missing) console.error(`sound part: ${m}`);
    process.exit(2);
  }
  const work = mkdtempSync(join(tmpdir(), 'tesmor-bench-sound-'));
  const scriptFile = join(work, 'without-sound-engine.js');
  writeFileSync(scriptFile, WITHOUT_SOUND_ENGINE);
  const server = await startPresetServer(opts, Number(port));
  const shared = opts.cold ? null : { with: makeHome('with-sound'), without: makeHome('without-sound') };
  const runs = { with: [], without: [] };
  const one = async (which) => {
    const home = shared ? shared[which] : makeHome(which);
    try {
      const r = await oursSound(opts, clients, home, which === 'with', scriptFile);
      const expected = which === 'with' ? 'engine' : 'absent';
      if (r.engine !== expected) throw new Error(`the ${which} launch found the engine ${r.engine}`);
      return r;
    } finally {
      if (!shared) home.remove();
    }
  };
  try {
    console.log('');
    console.log(`sound set, ${opts.rounds} rounds: ours with the sound engine against ours without it (presets from ${origin})`);
    if (shared) {
      await one('with');
      await one('without');
    }
    for (let round = 0; round < opts.rounds; round++) {
      const order = round % 2 ? ['without', 'with'] : ['with', 'without'];
      for (const which of order) {
        const r = await one(which);
        runs[which].push(r);
        if (opts.verbose) {
          console.log(`  round ${round + 1} ${which.padEnd(7)} window ${fmt(r.window)}  paint ${fmt(r.paint)}  loaded ${fmt(r.pageLoaded)}  decoded ${fmt(r.decoded)} (${r.count ?? 0} sounds)  peak ${fmt(r.peakMiB, 'MiB')}`);
        }
        await sleep(200);
      }
    }
  } finally {
    server.close();
    if (shared) { shared.with.remove(); shared.without.remove(); }
    rmSync(work, { recursive: true, force: true });
  }
  const rows = [['window mapped', 'window', 'ms'], ['first paint', 'paint', 'ms'], ['page loaded', 'pageLoaded', 'ms'], ['sound set decoded', 'decoded', 'ms'], ['peak RSS (tree)', 'peakMiB', 'MiB']];
  console.log('');
  console.log(`${'median of'.padEnd(20)}${'with'.padStart(14)}${'without'.padStart(14)}${'with/without'.padStart(14)}`);
  for (const [label, key, unit] of rows) {
    const a = median(runs.with.map((r) => r[key]));
    const b = median(runs.without.map((r) => r[key]));
    console.log(`${label.padEnd(20)}${fmt(a, unit).padStart(14)}${fmt(b, unit).padStart(14)}${ratio(a, b).padStart(14)}`);
  }
}

async function startupPart(opts, clients) {
  const harness = join(opts.build, 'tests/e2e/tesmor_harness');
  const page = join(opts.build, 'web-dist/tesmor.html');
  const mb = findMiniBrowser();
  const missing = [[harness, 'the harness build (cmake --build <build> --target tesmor_harness)'],
    [page, 'the packed content folder (cmake --build <build> --target tesmor)']].filter(([p]) => !existsSync(p));
  if (!mb) missing.push(['MiniBrowser', 'WebKitGTK\'s MiniBrowser (Debian package libwebkit2gtk-4.1-0)']);
  if (missing.length) {
    for (const [p, what] of missing) console.error(`missing ${p}: ${what}`);
    process.exit(2);
  }
  const url = pathToFileURL(page).href;

  const shared = opts.cold ? null : { ours: makeHome('ours'), mb: makeHome('minibrowser') };
  const runs = { ours: [], mb: [] };
  const one = async (which) => {
    const home = shared ? shared[which] : makeHome(which);
    try {
      return which === 'ours' ? await ours(opts, clients, home) : await miniBrowser(opts, clients, home, mb, url);
    } finally {
      if (!shared) home.remove();
    }
  };

  try {
    console.log(`start-up to the loaded game page, ${opts.rounds} rounds, ${opts.cold ? 'fresh home per launch' : 'warm (one home per program, one warm-up each)'}`);
    console.log(`  ours:        ${harness} (TESMOR_MULTI=1)`);
    console.log(`  MiniBrowser: ${mb} --exit-after-load ${url}`);
    if (shared) {
      await one('ours');
      await one('mb');
    }
    for (let round = 0; round < opts.rounds; round++) {
      const order = round % 2 ? ['mb', 'ours'] : ['ours', 'mb'];
      for (const which of order) {
        const r = await one(which);
        runs[which].push(r);
        if (opts.verbose) {
          console.log(`  round ${round + 1} ${which === 'ours' ? 'ours       ' : 'MiniBrowser'} window ${fmt(r.window)}  loaded ${fmt(r.loaded)}  exit ${fmt(r.exit)}  peak ${fmt(r.peakMiB, 'MiB')}`);
        }
        await sleep(200);
      }
    }
  } finally {
    if (shared) { shared.ours.remove(); shared.mb.remove(); }
  }

  const rows = [['window mapped', 'window', 'ms'], ['page loaded', 'loaded', 'ms'], ['peak RSS (tree)', 'peakMiB', 'MiB']];
  console.log('');
  console.log(`${'median of'.padEnd(18)}${'ours'.padStart(14)}${'MiniBrowser'.padStart(14)}${'ours/MB'.padStart(10)}`);
  for (const [label, key, unit] of rows) {
    const a = median(runs.ours.map((r) => r[key]));
    const b = median(runs.mb.map((r) => r[key]));
    console.log(`${label.padEnd(18)}${fmt(a, unit).padStart(14)}${fmt(b, unit).padStart(14)}${ratio(a, b).padStart(10)}`);
  }
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (!process.env.DISPLAY) {
    const child = spawn(join(root, 'tests/support/with-display'), [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
    child.on('exit', (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
    return;
  }
  const clients = new ClientList();
  await clients.first;
  try {
    if (opts.only !== 'sound') await startupPart(opts, clients);
    if (opts.only !== 'startup') await soundPart(opts, clients);
  } finally {
    await clients.close();
  }
}

main().catch((e) => {
  console.error(e.message ?? e);
  process.exit(1);
});
