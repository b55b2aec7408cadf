#!/usr/bin/env node
// Start-up of the desktop client to its loaded game page, against WebKitGTK's MiniBrowser
// opening the same packed content as a file:// URL. The two are launched one after the other,
// alternating which goes first, for N rounds; medians and the ratio ours/MiniBrowser are printed.
// Then the sound set: our shell with the loopback HTTPS game server serving the shipped presets,
// launched with its sound engine and without it (an init script of the harness keeps the
// engine's script from running), alternating, N rounds; medians and ratios with/without, and
// the memory of each process (the shell, its web process, its network process) with the page
// loaded, with the sound set fetched and with it decoded, against the size of the decoded audio.
// Then idleness (only with --only idle, it takes a minute a round): our shell offline (nothing
// listens at the game server) with a null audio output; the process tree's CPU over --idle
// seconds of the idle title screen before any click, then over as long after one click in the
// window once the sound set is decoded; the lines the run wrote to standard error; and how soon
// the first sound after that idle time starts, against a sound played right after it.
// Run by hand, never by the tests:
//
//   cmake --build build-bench --target tesmor tesmor_harness -j8
//   node bench/startup/run.mjs [--rounds N] [--build DIR] [--pki DIR] [--cold] [--verbose]
//                              [--only startup|sound|idle] [--hold MS] [--settle MS] [--idle S]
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
//   peak memory of both variants covers the same settled page, and at least until --settle ms
//   (default 15000) after its spawn, when the memory by process of the settled page is read.
// Peak memory: the sum over the process tree (the shell or MiniBrowser with its web and network
// processes) of each process's VmHWM (peak RSS), sampled every 50 ms until the end of the launch.
// Shared pages count once per process, so it overstates both trees alike. Memory by process is
// each one's VmRSS at the moment named; CPU is utime + stime of the tree from /proc.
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
  const opts = { rounds: 10, build: process.env.TESMOR_BENCH_BUILD ?? join(root, 'build-bench'), pki: null, cold: false, verbose: false, only: null, hold: 1000, settle: 15000, idle: 20 };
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
      if (!['startup', 'sound', 'idle'].includes(opts.only)) throw new Error('--only takes startup, sound or idle');
    } else if (a === '--idle') {
      opts.idle = Number(value());
      if (!Number.isFinite(opts.idle) || opts.idle <= 0) throw new Error('--idle needs a number of seconds');
    } else if (a === '--settle') {
      opts.settle = Number(value());
      if (!Number.isFinite(opts.settle) || opts.settle < 0) throw new Error('--settle needs a number of milliseconds');
    } else if (a === '--hold') {
      opts.hold = Number(value());
      if (!Number.isFinite(opts.hold) || opts.hold < 0) throw new Error('--hold needs a number of milliseconds');
    } else if (a === '--cold') opts.cold = true;
    else if (a === '--verbose') opts.verbose = true;
    else if (a === '-h' || a === '--help') {
      console.log('usage: node bench/startup/run.mjs [--rounds N] [--build DIR] [--pki DIR] [--cold] [--verbose] [--only startup|sound|idle] [--hold MS] [--settle MS] [--idle S]');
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

function statusOf(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/status`, 'utf8');
    const rss = /VmRSS:\s+(\d+) kB/.exec(text);
    return { name: /Name:\s+(.*)/.exec(text)?.[1] ?? '', rssKiB: rss ? Number(rss[1]) : 0 };
  } catch {
    return null;
  }
}

const ROLES = ['native', 'web', 'network'];

// The tree's resident memory now, in MiB, by role: the shell itself, WebKit's web process(es)
// and its network process; anything else counts as `other`.
function memoryByRole(pid) {
  const out = { native: 0, web: 0, network: 0, other: 0 };
  for (const p of treeOf(pid)) {
    const st = statusOf(p);
    if (!st) continue;
    const role = p === pid ? 'native' : st.name.startsWith('WebKitWeb') ? 'web' : st.name.startsWith('WebKitNetwork') ? 'network' : 'other';
    out[role] += st.rssKiB / 1024;
  }
  out.tree = out.native + out.web + out.network + out.other;
  return out;
}

const CLOCK_TICKS = 100;  // USER_HZ, what /proc counts CPU time in on Linux

// CPU seconds the tree has used so far (its living processes).
function treeCpuSeconds(pid) {
  let ticks = 0;
  for (const p of treeOf(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch { /* gone */ }
  }
  return ticks / CLOCK_TICKS;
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
  const lines = { all: 0, decoder: 0 };
  createInterface({ input: proc.stderr }).on('line', (line) => {
    lines.all++;
    if (/Missing decoder/.test(line)) lines.decoder++;
    stderr = (stderr + line + '\n').slice(-4000);
  });
  const exited = new Promise((r) => proc.on('exit', (code, signal) => r({ code, signal, at: performance.now() })));
  const memory = new TreeMemory(proc.pid);
  const ctx = {
    proc,
    exited,
    t0,
    windowGone: () => gone,
    windowId: () => windowId,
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
    stderrLines: lines.all,
    decoderLines: lines.decoder,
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
  const marks = { pageLoaded: null, paint: null, decoded: null, engine: null, memory: {}, sounds: null };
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
      // Held, then the memory of the settled page is read, at the same time after the spawn in
      // both variants: the page goes on loading its other parts for seconds.
      const settled = (at) => setTimeout(() => {
        marks.memory.settled = memoryByRole(proc.pid);
        ok(at);
      }, Math.max(opts.hold, opts.settle - (performance.now() - t0)));
      const ask = () => {
        id++;
        const script = {
          loaded: 'document.readyState === "complete" && typeof window.TesmorUpdater === "object"',
          fetch: 'window._tesmorSFX ? (window._tesmorSFX.loaded().then(function () { window.__benchFetched = true; }), "engine") : "absent"',
          fetched: 'window.__benchFetched === true',
          start: 'window._tesmorSFX ? (window._tesmorSFX.unlock(), window._tesmorSFX.decoded().then(function (s) { window.__benchDecoded = s; }), "engine") : "absent"',
          decoded: 'window.__benchDecoded === undefined ? false : { count: window.__benchDecoded.decoded, rate: window._tesmorSFX.context.sampleRate, paths: Object.values(window.__benchDecoded.perEvent).flat() }',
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
          marks.memory.loaded = memoryByRole(proc.pid);
          step = 'fetch';
          ask();
        } else if (step === 'fetch' || step === 'fetched') {
          if (step === 'fetch' ? value === 'absent' : value === true) {
            marks.memory.fetched = memoryByRole(proc.pid);
            step = 'start';
            ask();
          } else {
            step = 'fetched';
            setTimeout(ask, 2);
          }
        } else if (step === 'start') {
          marks.engine = value;
          if (value === 'engine') {
            step = 'decoded';
            ask();
          } else settled(at);
        } else if (step === 'decoded') {
          if (value && typeof value === 'object') {
            marks.decoded = at - t0;
            marks.count = value.count;
            marks.sounds = value;
            settled(at);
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
  const at = (moment, role) => (r) => r.memory[moment]?.[role] ?? null;
  for (const moment of ['loaded', 'fetched', 'settled']) {
    for (const role of [...ROLES, 'tree']) rows.push([`RSS ${moment} ${role}`, at(moment, role), 'MiB']);
  }
  console.log('');
  console.log(`${'median of'.padEnd(24)}${'with'.padStart(14)}${'without'.padStart(14)}${'with/without'.padStart(14)}`);
  for (const [label, key, unit] of rows) {
    const pick = typeof key === 'function' ? key : (r) => r[key];
    const a = median(runs.with.map(pick));
    const b = median(runs.without.map(pick));
    console.log(`${label.padEnd(24)}${fmt(a, unit).padStart(14)}${fmt(b, unit).padStart(14)}${ratio(a, b).padStart(14)}`);
  }
  const audio = median(runs.with.map((r) => (r.sounds ? decodedMiB(r.sounds) : null)));
  const above = (role) => {
    const a = median(runs.with.map(at('settled', role)));
    const b = median(runs.without.map(at('settled', role)));
    return a === null || b === null ? null : a - b;
  };
  console.log('');
  console.log(`decoded audio of the set: ${fmt(audio, 'MiB')} (${median(runs.with.map((r) => r.count ?? null)) ?? 'n/a'} sounds)`);
  for (const role of [...ROLES, 'tree']) {
    console.log(`  ${`${role} settled with the set, above the page without sound:`.padEnd(62)}${fmt(above(role), 'MiB').padStart(12)}${ratio(above(role), audio).padStart(8)} of the audio`);
  }
}

// The size of the decoded sound set: each file's frames at the context's rate, float32 samples
// per channel, as the web platform's decoder gives them; read from the files' own headers.
function decodedMiB({ rate, paths }) {
  let bytes = 0;
  for (const p of paths) {
    const wav = readFileSync(join(root, 'game-src', p));
    let channels = 0;
    let fileRate = 0;
    let blockAlign = 0;
    let dataBytes = 0;
    for (let at = 12; at + 8 <= wav.length;) {
      const id = wav.toString('latin1', at, at + 4);
      const size = wav.readUInt32LE(at + 4);
      if (id === 'fmt ') {
        channels = wav.readUInt16LE(at + 10);
        fileRate = wav.readUInt32LE(at + 12);
        blockAlign = wav.readUInt16LE(at + 20);
      } else if (id === 'data') dataBytes = Math.min(size, wav.length - at - 8);
      at += 8 + size + (size & 1);
    }
    if (!blockAlign || !fileRate) continue;
    bytes += Math.ceil((dataBytes / blockAlign) * rate / fileRate) * channels * 4;
  }
  return bytes / (1 << 20);
}

// --- idleness -------------------------------------------------------------------------------

// A private PulseAudio server with one null sink: an audio output that takes sound in real time
// as a sound card does. Null when PulseAudio is missing (the web view then finds no output).
async function startNullAudio() {
  const dir = mkdtempSync(join(tmpdir(), 'tesmor-bench-audio-'));
  const socket = join(dir, 'pulse.sock');
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
    '-L', 'module-null-sink sink_name=bench_out', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: 'ignore' });
  const close = () => { daemon.kill(); rmSync(dir, { recursive: true, force: true }); };
  const failed = new Promise((r) => daemon.once('error', () => r(false)));
  for (let i = 0; i < 100; i++) {
    if (existsSync(socket)) return { env: { PULSE_SERVER: `unix:${socket}` }, close };
    if (await Promise.race([failed, sleep(100)]) === false) break;
  }
  close();
  return null;
}

// Evaluates script lines in the harness build's web view, one at a time.
function scriptChannel(proc) {
  let id = 0;
  const pending = new Map();
  proc.stdin.on('error', () => { /* it exited; the launch reports that */ });
  createInterface({ input: proc.stdout }).on('line', (line) => {
    const m = /^(\d+) (ok|error) ?(.*)$/.exec(line);
    if (!m || !pending.has(m[1])) return;
    const { ok, fail } = pending.get(m[1]);
    pending.delete(m[1]);
    if (m[2] === 'ok') ok(m[3] ? JSON.parse(m[3]) : null);
    else fail(new Error(m[3]));
  });
  const evaluate = (script) => new Promise((ok, fail) => {
    const key = String(++id);
    pending.set(key, { ok, fail });
    proc.stdin.write(`${key} ${script}\n`);
  });
  // Evaluates `script` every few milliseconds until it gives something other than false or null
  // (an answer of the harness before its web view exists is an error).
  evaluate.until = async (script) => {
    for (;;) {
      const v = await evaluate(script).catch(() => null);
      if (v !== false && v !== null) return v;
      await sleep(5);
    }
  };
  return evaluate;
}

// How soon a sound starts: from the play request until the context runs and its clock has moved,
// for the first sound after the idle time and for a second one right after it.
const SOUND_DELAY = `(function () {
  var sfx = window._tesmorSFX, c = sfx.context;
  function once() {
    return new Promise(function (resolve) {
      var t0 = performance.now(), c0 = c.currentTime, state = c.state;
      if (sfx.play('move') <= 0) { resolve(null); return; }
      (function poll() {
        if (c.state === 'running' && c.currentTime > c0) resolve({ ms: performance.now() - t0, state: state });
        else setTimeout(poll, 0);
      })();
    });
  }
  window.__benchDelay = undefined;
  once().then(function (first) { return once().then(function (next) { window.__benchDelay = { first: first, next: next }; }); });
  return true;
})()`.replace(/\n\s*/g, ' ');

// One offline launch: the title screen idle before any click, then after one.
function oursIdle(opts, clients, home, audio) {
  const marks = {};
  return launch({
    clients,
    cmd: join(opts.build, 'tests/e2e/tesmor_harness'),
    args: [],
    env: childEnv(home, { TESMOR_MULTI: '1', ...(audio?.env ?? {}) }),
    timeout: 4 * opts.idle * 1000 + 60000,
    loaded: async ({ proc, windowId }) => {
      const evaluate = scriptChannel(proc);
      const cpuOver = async () => {
        const start = treeCpuSeconds(proc.pid);
        const t = performance.now();
        await sleep(opts.idle * 1000);
        return (100 * (treeCpuSeconds(proc.pid) - start)) / ((performance.now() - t) / 1000);
      };
      await evaluate.until('document.readyState === "complete" && typeof window.TesmorUpdater === "object"');
      await evaluate('(window._tesmorSFX.loaded().then(function () { window.__benchFetched = true; }), true)');
      await evaluate.until('window.__benchFetched === true');
      await sleep(1000);  // the start-up's own work ends
      marks.before = await cpuOver();
      for (let i = 0; windowId() === null && i < 100; i++) await sleep(20);
      if (windowId() === null) throw new Error('no window to click in');
      await new Promise((ok, fail) => {
        const click = spawn('xdotool', ['mousemove', '--window', windowId(), '200', '200', 'click', '1'], { stdio: 'ignore' });
        click.once('error', fail);
        click.once('exit', (code) => (code === 0 ? ok() : fail(new Error(`xdotool ended (${code})`))));
      });
      await evaluate.until('window._tesmorSFX.context !== null');
      await evaluate('(window._tesmorSFX.decoded().then(function (s) { window.__benchDecoded = s.decoded; }), true)');
      marks.count = await evaluate.until('window.__benchDecoded === undefined ? false : window.__benchDecoded');
      marks.after = await cpuOver();
      await evaluate(SOUND_DELAY);
      marks.delay = await evaluate.until('window.__benchDelay === undefined ? false : window.__benchDelay');
      return performance.now();
    },
  }).then((r) => ({ ...r, ...marks }));
}

async function idlePart(opts, clients) {
  const audio = await startNullAudio();
  const home = makeHome('idle');
  const runs = [];
  try {
    console.log('');
    console.log(`idle title screen, offline, ${opts.rounds} rounds: the tree's CPU over ${opts.idle} s before any click and ${opts.idle} s after one`);
    console.log(`  audio output: ${audio ? 'a private PulseAudio null sink' : 'none (PulseAudio is missing)'}`);
    for (let round = 0; round < opts.rounds; round++) {
      const r = await oursIdle(opts, clients, home, audio);
      runs.push(r);
      if (opts.verbose) {
        console.log(`  round ${round + 1} before ${fmt(r.before, '%')}  after ${fmt(r.after, '%')}  (${r.count} sounds)  stderr ${r.stderrLines} lines, ${r.decoderLines} "Missing decoder"`
          + `  first sound ${fmt(r.delay.first?.ms ?? null)} (${r.delay.first?.state})  next ${fmt(r.delay.next?.ms ?? null)}`);
      }
      await sleep(200);
    }
  } finally {
    home.remove();
    audio?.close();
  }
  const m = (pick) => median(runs.map(pick));
  const before = m((r) => r.before);
  const after = m((r) => r.after);
  const first = m((r) => r.delay.first?.ms ?? null);
  const next = m((r) => r.delay.next?.ms ?? null);
  console.log('');
  console.log(`${'median of'.padEnd(40)}${'value'.padStart(12)}`);
  console.log(`${'CPU idle before any click'.padEnd(40)}${fmt(before, '%').padStart(12)}`);
  console.log(`${'CPU idle after one click'.padEnd(40)}${fmt(after, '%').padStart(12)}   after/before ${ratio(after, before)}`);
  console.log(`${'lines on standard error'.padEnd(40)}${String(m((r) => r.stderrLines)).padStart(12)}`);
  console.log(`${'of them "Missing decoder"'.padEnd(40)}${String(m((r) => r.decoderLines)).padStart(12)}`);
  console.log(`${'first sound after the idle time starts'.padEnd(40)}${fmt(first).padStart(12)}   context was ${runs.map((r) => r.delay.first?.state).join(', ')}`);
  console.log(`${'a sound right after it starts'.padEnd(40)}${fmt(next).padStart(12)}   first/next ${ratio(first, next)}`);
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
    if (opts.only === null || opts.only === 'startup') await startupPart(opts, clients);
    if (opts.only === null || opts.only === 'sound') await soundPart(opts, clients);
    if (opts.only === 'idle') await idlePart(opts, clients);
  } finally {
    await clients.close();
  }
}

main().catch((e) => {
  console.error(e.message ?? e);
  process.exit(1);
});
