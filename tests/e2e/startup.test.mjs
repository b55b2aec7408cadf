// The program as a user starts it: its one window, a second launch handed over to the running
// instance, multi-instance mode, and the game page with its initialization script in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, makeHome, waitForWindow, windowsByTitle, netWmState, geometry, minSize, activeWindow, sh, waitFor, serverOrigin,
} from './support.mjs';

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
