// Starting the real program under the test display, and looking at it from outside: its
// windows (xdotool, xprop, xwininfo), what it prints, the files it writes, and, through the
// harness build, script evaluated in its web view.
//
// A server's request log belongs to one run of the program: start the server (or clear its log)
// before the run, and read the log once the run has gone quiet or `await app.stop()` has ended
// every process of it, so that nothing of an earlier or a still running program is counted.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, readdirSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { createInterface } from 'node:readline';
import https from 'node:https';
import { startServer as startTestServer } from '../support/test-server.mjs';
import { sleep, waitFor } from '../support/poll.mjs';

const run = promisify(execFile);
export const root = resolve(new URL('../..', import.meta.url).pathname);
export const buildDir = resolve(process.env.TESMOR_TEST_BUILD ?? join(root, 'build-test'));
export const pkiDir = resolve(process.env.TESMOR_TEST_PKI ?? join(buildDir, 'pki'));
export const identifier = 'net.tesmor.client';

// The game-server origin the test build was configured with: the loopback test server listens
// on its port.
function configuredOrigin() {
  const cache = join(buildDir, 'CMakeCache.txt');
  const m = existsSync(cache) && /^TESMOR_SERVER_ORIGIN:STRING=(.*)$/m.exec(readFileSync(cache, 'utf8'));
  if (!m) throw new Error(`no TESMOR_SERVER_ORIGIN in ${cache}`);
  return m[1];
}
export const serverOrigin = configuredOrigin();
export const serverPort = Number(new URL(serverOrigin).port);

// The waiting helpers, shared with the page tests.
export { sleep, waitFor, waitForQuiet } from '../support/poll.mjs';

// A private home with its own configuration and data directories.
export function makeHome() {
  const dir = mkdtempSync(join(tmpdir(), 'tesmor-e2e-'));
  const home = {
    dir,
    config: join(dir, 'config'),
    data: join(dir, 'data'),
    appConfig: join(dir, 'config', identifier),
    env: { HOME: dir, XDG_CONFIG_HOME: join(dir, 'config'), XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache') },
    write(name, text) {
      mkdirSync(this.appConfig, { recursive: true });
      writeFileSync(join(this.appConfig, name), text);
    },
    read(name) {
      const p = join(this.appConfig, name);
      return existsSync(p) ? readFileSync(p, 'utf8') : null;
    },
    // The web processes may still be flushing their caches as the program ends.
    remove() {
      try { rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); } catch { /* left in /tmp */ }
    },
  };
  return home;
}

// Every run of the program carries a mark of its own in its environment, which every process it
// starts inherits: WebKit's network and web processes, which outlive the program by a moment,
// and a build an update restarts into. `env` goes into the run's environment; `ended()` settles
// once no living process carries the mark (after `grace` ms the rest are killed).
const RUN_MARK = 'TESMOR_E2E_RUN';
let runs = 0;

function processesCarrying(mark) {
  const needle = Buffer.from(`\0${RUN_MARK}=${mark}\0`);
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // A process that has ended (a zombie) shows no environment.
      if (Buffer.concat([Buffer.from('\0'), readFileSync(`/proc/${name}/environ`)]).includes(needle)) pids.push(Number(name));
    } catch { /* gone, or not ours */ }
  }
  return pids;
}

export function newRun() {
  const mark = `${process.pid}.${++runs}`;
  return {
    env: { [RUN_MARK]: mark },
    async ended({ grace = 10000 } = {}) {
      const waitGone = async (ms) => {
        const end = Date.now() + ms;
        for (;;) {
          const left = processesCarrying(mark);
          if (left.length === 0 || Date.now() > end) return left;
          await sleep(50);
        }
      };
      const left = await waitGone(grace);
      if (left.length === 0) return;
      for (const pid of left) try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
      const stuck = await waitGone(5000);
      if (stuck.length) throw new Error(`processes of the run still there: ${stuck.join(' ')}`);
    },
  };
}

// Starts the program (or the harness build of it). Gives the process, its output so far, a
// promise of its exit code and, for the harness, eval(script) answered from the web view.
// `stop()` ends the program and waits for the end of every process of its run. `cwd` is the
// folder it is started from.
export function launch({ env = {}, home, harness = false, cwd = undefined } = {}) {
  const binary = harness ? join(buildDir, 'tests/e2e/tesmor_harness') : join(buildDir, 'src/tesmor');
  const run = newRun();
  const childEnv = { ...process.env, ...(home?.env ?? {}), ...env, ...run.env };
  for (const [k, v] of Object.entries(childEnv)) if (v === undefined) delete childEnv[k];
  const proc = spawn(binary, [], { env: childEnv, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  const app = { proc, stdout: '', stderr: '', pending: new Map(), nextId: 1 };
  proc.stderr.on('data', (d) => { app.stderr += d; });
  const lines = createInterface({ input: proc.stdout });
  lines.on('line', (line) => {
    app.stdout += line + '\n';
    const m = /^(\d+) (ok|error) ?(.*)$/.exec(line);
    if (m && app.pending.has(m[1])) {
      const { ok, fail } = app.pending.get(m[1]);
      app.pending.delete(m[1]);
      if (m[2] === 'ok') ok(m[3] === '' || m[3] === undefined ? undefined : JSON.parse(m[3]));
      else fail(new Error(m[3]));
    }
  });
  app.exited = new Promise((r) => proc.on('exit', (code, signal) => r(code ?? signal)));
  app.eval = (script) => new Promise((ok, fail) => {
    const id = String(app.nextId++);
    app.pending.set(id, { ok, fail });
    proc.stdin.write(`${id} ${script.replace(/\n/g, ' ')}\n`);
  });
  // Evaluates until the page has loaded its scripts.
  app.ready = () => waitFor(() => app.eval('document.readyState === "complete" && typeof window.TesmorUpdater === "object"'),
    { what: 'the game page', timeout: 180000 });
  app.stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    const code = await Promise.race([app.exited, sleep(5000).then(() => 'timeout')]);
    if (code === 'timeout') proc.kill('SIGKILL');
    const exitCode = await app.exited;
    await run.ended();
    return exitCode;
  };
  return app;
}

export async function sh(cmd, args) {
  const { stdout } = await run(cmd, args, { env: process.env });
  return stdout;
}

// Windows of the program by title.
export async function windowsByTitle(title) {
  try {
    const out = await sh('xdotool', ['search', '--onlyvisible', '--name', `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`]);
    return out.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export async function waitForWindow(title, count = 1) {
  return waitFor(async () => {
    const ids = await windowsByTitle(title);
    return ids.length === count ? ids : null;
  }, { what: `${count} window(s) titled "${title}"`, timeout: 180000 });
}

export async function netWmState(id) {
  const out = await sh('xprop', ['-id', id, '_NET_WM_STATE']);
  return out.split('=')[1]?.split(',').map((s) => s.trim()).filter(Boolean) ?? [];
}

export async function geometry(id) {
  const out = await sh('xwininfo', ['-id', id]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// The frame the window manager has put around the window: {left, right, top, bottom}, or null.
export async function frameExtents(id) {
  const out = await sh('xprop', ['-id', id, '_NET_FRAME_EXTENTS']);
  const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(out);
  return m ? { left: Number(m[1]), right: Number(m[2]), top: Number(m[3]), bottom: Number(m[4]) } : null;
}

// The work area of the screen (the first desktop's): {x, y, width, height}.
export async function workArea() {
  const out = await sh('xprop', ['-root', '_NET_WORKAREA']);
  const [x, y, width, height] = out.split('=')[1].split(',').slice(0, 4).map((v) => Number(v.trim()));
  return { x, y, width, height };
}

export async function minSize(id) {
  const out = await sh('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  const m = /minimum size: (\d+) by (\d+)/.exec(out);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

export async function activeWindow() {
  return (await sh('xdotool', ['getactivewindow'])).trim();
}

// A loopback HTTPS server of the test's own with the test PKI's server certificate, answering
// with `handler`, on `port` (0: a free one); `onWebSocket(req)` is told of each WebSocket
// handshake, which is accepted.
export function startHttpsServer(handler, port = 0, { onWebSocket = null } = {}) {
  return startTestServer(handler, {
    tls: { cert: readFileSync(join(pkiDir, 'server.pem')), key: readFileSync(join(pkiDir, 'server-key.pem')) },
    port,
    onWebSocket,
  });
}

// The loopback HTTPS test server (tests/support/https-server.mjs) on the build's game-server
// port with the test certificate, ended with the test `t`. Gives its control calls; `log()` is
// every request since the server started or since `clearLog()`.
export async function startScriptedServer(t, port = serverPort) {
  const proc = spawn(process.execPath, [join(root, 'tests/support/https-server.mjs'),
    '--port', String(port), '--host', '127.0.0.1', '--watch-stdin', '1',
    '--cert', join(pkiDir, 'server.pem'), '--key', join(pkiDir, 'server-key.pem')], { stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => { proc.stdin.end(); proc.kill(); });
  const lines = createInterface({ input: proc.stdout });
  const listening = await new Promise((ok, fail) => { lines.once('line', ok); proc.once('exit', () => fail(new Error('server ended'))); });
  const actualPort = Number(listening);
  const ca = readFileSync(join(pkiDir, 'ca.pem'));
  const control = (method, path, body) => new Promise((ok, fail) => {
    const req = https.request({ host: '127.0.0.1', port: actualPort, path, method, ca, servername: 'localhost' }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => ok(method === 'GET' ? JSON.parse(text) : res.statusCode));
    });
    req.on('error', fail);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
  return {
    port: actualPort,
    url: (path) => `https://localhost:${actualPort}${path}`,
    routes: (table) => control('PUT', '/__control/routes', table),
    log: () => control('GET', '/__control/log'),
    clearLog: () => control('DELETE', '/__control/log'),
  };
}
