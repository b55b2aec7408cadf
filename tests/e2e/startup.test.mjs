// The program as a user starts it: its one window, dark from the first frame and with no browser
// menu, a second launch handed over to the running instance, multi-instance mode, the game page
// with its initialization script in place, and where its web data goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  launch, makeHome, waitForWindow, windowsByTitle, netWmState, geometry, minSize, activeWindow, sh, waitFor, waitForQuiet,
  serverOrigin, startHttpsServer, pkiDir, root,
} from './support.mjs';

// The game page's background, from its own style.
const pageBackground = /--page-background:\s*#([0-9a-f]{6});/i.exec(
  readFileSync(join(root, 'game-src/tesmor.html'), 'utf8'))[1].toLowerCase();

// The window's pixels as the screen shows them, as "rrggbb" texts, with how often each occurs.
async function colours(id) {
  const { stdout } = await promisify(execFile)('import', ['-window', id, '-depth', '8', 'rgb:-'],
    { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
  const counts = new Map();
  for (let i = 0; i + 2 < stdout.length; i += 3) {
    const c = stdout.subarray(i, i + 3).toString('hex');
    counts.set(c, (counts.get(c) ?? 0) + 1);
  }
  return counts;
}

test('the window shows the page\'s background before the page has painted', async (t) => {
  // The first document is held at its start, before any of its markup is read, by a request
  // that is never answered.
  const held = [];
  const server = await startHttpsServer((req) => { held.push(req.url); });
  t.after(() => server.close());
  const dir = mkdtempSync(join(tmpdir(), 'tesmor-hold-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const script = join(dir, 'hold.js');
  writeFileSync(script, `try { const x = new XMLHttpRequest(); x.open('GET', 'https://localhost:${server.port}/hold', false); x.send(); } catch (e) {}`);
  const home = makeHome();
  const app = launch({ home, harness: true, env: {
    TESMOR_TITLE: 'TESMOR first frame', TESMOR_HARNESS_INIT_SCRIPT: script, TESMOR_HARNESS_TRUST_CERT: join(pkiDir, 'server.pem'),
  } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR first frame');
  await waitFor(() => held.length > 0, { what: 'the held document' });
  // Every pixel of the window is the page's colour, with nothing of the page painted yet.
  const seen = await waitFor(async () => {
    const c = await colours(id);
    return c.size === 1 && c.has(pageBackground) ? c : null;
  }, { what: `only #${pageBackground} in the window` }).catch(async (e) => {
    throw new Error(`${e.message}; seen ${JSON.stringify([...(await colours(id)).entries()].slice(0, 5))}`);
  });
  assert.equal(seen.size, 1);
  assert.deepEqual(held, ['/hold']);
});

// The windows shown on the screen (a menu is one of them).
async function shownWindows() {
  const tree = await sh('xwininfo', ['-root', '-children']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]);
  const shown = [];
  for (const w of ids) {
    try {
      if (/Map State: IsViewable/.test(await sh('xwininfo', ['-id', w]))) shown.push(w);
    } catch { /* gone meanwhile */ }
  }
  return shown.sort();
}

test('a right click in the window opens no menu, and the page still hears it', async (t) => {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR right click' } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR right click');
  await app.ready();
  await app.eval(`window.__menus = []; window.__moves = 0;
    addEventListener("contextmenu", (e) => window.__menus.push(e.defaultPrevented));
    addEventListener("mousemove", () => { window.__moves++; }); 1`);
  const before = await waitForQuiet(shownWindows, { what: 'the windows on the screen' });
  // On the wordmark (an image, which has the most items) and on the page beside it; each click
  // once the page has seen the pointer arrive.
  const g = await geometry(id);
  const places = [[g.width / 2, g.height / 2 - 60], [40, 40]];
  for (const [i, [x, y]] of places.entries()) {
    const moves = await app.eval('window.__moves');
    await sh('xdotool', ['mousemove', '--window', id, String(Math.round(x)), String(Math.round(y))]);
    await waitFor(() => app.eval(`window.__moves > ${moves}`), { what: 'the pointer over the page' });
    await sh('xdotool', ['click', '3']);
    await waitFor(() => app.eval(`window.__menus.length === ${i + 1}`), { what: `contextmenu event ${i + 1}` });
    assert.deepEqual(await waitForQuiet(shownWindows, { what: `the windows after click ${i + 1}` }), before,
      `no menu after click ${i + 1}`);
  }
  assert.deepEqual(await app.eval('window.__menus'), [false, false]);
  assert.equal(await app.eval('location.href'), 'tesmor://localhost/tesmor.html');
});

test('a relative XDG_DATA_HOME or XDG_CACHE_HOME puts no web data in the starting folder', async (t) => {
  const home = makeHome();
  const start = join(home.dir, 'started-here');
  mkdirSync(start);
  const app = launch({ home, harness: true, cwd: start,
    env: { TESMOR_TITLE: 'TESMOR relative', XDG_DATA_HOME: 'reld', XDG_CACHE_HOME: 'relc' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  await app.eval('localStorage.setItem("probe", "kept"); 1');
  await app.stop();
  // Other libraries (dconf, the graphics driver) keep their own caches by their own reading.
  assert.ok(!existsSync(join(start, 'reld')), 'no web data in the starting folder');
  assert.ok(!existsSync(join(start, 'relc', 'net.tesmor.client')), 'no web cache in the starting folder');
  assert.ok(existsSync(join(home.dir, '.local/share/net.tesmor.client')), 'web data under the home');
  assert.ok(existsSync(join(home.dir, '.cache/net.tesmor.client')), 'web cache under the home');
});

test('a plain launch opens one fullscreen window titled TESMOR', async (t) => {
  const home = makeHome();
  const app = launch({ home, env: { TESMOR_TITLE: undefined } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR');
  await waitFor(async () => (await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'fullscreen' });
  assert.deepEqual(await minSize(id), { width: 1024, height: 640 });
  assert.equal((await windowsByTitle('TESMOR')).length, 1);
});

test('a second launch hands over, exits 0 and brings the first window forward', async (t) => {
  const home = makeHome();
  const title = 'TESMOR single';
  const first = launch({ home, env: { TESMOR_TITLE: title } });
  t.after(async () => { await first.stop(); home.remove(); });
  const [id] = await waitForWindow(title);
  await sh('xdotool', ['windowminimize', '--sync', id]);
  await waitFor(async () => (await netWmState(id)).includes('_NET_WM_STATE_HIDDEN'), { what: 'minimized' });

  const second = launch({ home, env: { TESMOR_TITLE: title } });
  assert.equal(await second.exited, 0);
  await waitFor(async () => !(await netWmState(id)).includes('_NET_WM_STATE_HIDDEN'), { what: 'un-minimized' });
  await waitFor(async () => (await activeWindow()) === String(Number(id)), { what: 'focused' });
  assert.equal((await windowsByTitle(title)).length, 1, 'the second launch opened no window');
  assert.equal(first.proc.exitCode, null, 'the first instance still runs');
});

test('multi-instance launches coexist, windowed at 1024 x 640 and at their positions', async (t) => {
  const home = makeHome();
  const a = launch({ home, env: { TESMOR_MULTI: '1', TESMOR_TITLE: 'P1', TESMOR_WIN_POS: '40,50' } });
  const b = launch({ home, env: { TESMOR_MULTI: 'true', TESMOR_TITLE: 'P2', TESMOR_WIN_POS: ' 700 , 300 ' } });
  t.after(async () => { await a.stop(); await b.stop(); home.remove(); });
  const [idA] = await waitForWindow('P1');
  const [idB] = await waitForWindow('P2');
  for (const [id, x, y] of [[idA, 40, 50], [idB, 700, 300]]) {
    assert.ok(!(await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'));
    const g = await waitFor(async () => {
      const geo = await geometry(id);
      return geo.width === 1024 && geo.height === 640 ? geo : null;
    }, { what: '1024 x 640' });
    // The window manager may add its frame to the requested position.
    assert.ok(Math.abs(g.x - x) < 40 && Math.abs(g.y - y) < 60, `position ${g.x},${g.y} near ${x},${y}`);
  }
});

test('the game page loads from the content scheme with the server origin and the token', async (t) => {
  const home = makeHome();
  const token = `tok"en'\\x\nyé`;
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR page', TESMOR_AUTO_LOGIN: token } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  assert.equal(await app.eval('location.href'), 'tesmor://localhost/tesmor.html');
  assert.equal(await app.eval('window.__SERVER_URL__'), serverOrigin);
  assert.equal(await app.eval('localStorage.getItem("tesmor_token")'), token);
  assert.equal(await app.eval('typeof window.tesmorDesktop'), 'object');
  assert.equal(await app.eval('TesmorVersion()'), 'v0.0993648-live');
  assert.equal(await app.eval('fetch("cap-init.js?v=1#x").then(r => r.status + " " + r.headers.get("content-type"))'),
    '200 text/javascript');
});

test('separate data directories keep separate local storage', async (t) => {
  const home = makeHome();
  const env = (n, dir) => ({ TESMOR_MULTI: '1', TESMOR_TITLE: `D${n}`, TESMOR_DS_ID: String(n), TESMOR_DATA_DIR: `${home.dir}/${dir}` });
  const a = launch({ home, harness: true, env: env(1, 'one') });
  const b = launch({ home, harness: true, env: env(2, 'two') });
  t.after(async () => { await a.stop(); await b.stop(); home.remove(); });
  await a.ready();
  await b.ready();
  await a.eval('localStorage.setItem("probe", "from one")');
  assert.equal(await a.eval('localStorage.getItem("probe")'), 'from one');
  assert.equal(await b.eval('localStorage.getItem("probe")'), null);
});

test('a start with no display says why on one line and exits with status 101', async (t) => {
  const home = makeHome();
  const app = launch({ home, env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, GDK_BACKEND: 'x11' } });
  // Everything it printed has been read once its output streams have closed.
  const closed = new Promise((r) => app.proc.on('close', r));
  t.after(async () => { await app.stop(); home.remove(); });
  assert.equal(await app.exited, 101);
  await closed;
  assert.match(app.stderr, /^error while running Vestra: [^\n]*display[^\n]*\n$/);
  assert.equal(app.stdout, '');
});
