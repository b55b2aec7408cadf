// The desktop bridge and the in-page update client in the shell's own web view, on the game page
// served by its content scheme, against a loopback HTTPS server whose answers the test releases
// step by step: the three subscriptions, the buffered status beside the pulled one, an update
// failure in the version line, and the update screen following a download to the install and
// the restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { buildDir, launch, makeHome, serverPort, sleep, startHttpsServer, waitFor, waitForQuiet } from './support.mjs';
import { fakeAppImage, sign, writeNewBuild } from './update-server.mjs';

const harnessBinary = join(buildDir, 'tests/e2e/tesmor_harness');

const LATEST = '/updates/live/latest.json';
const MiB = 1048576;

function gate() {
  let open;
  const opened = new Promise((r) => { open = r; });
  return { opened, open };
}

// The game server's port, answering each path with a handler of the test. `hold(path)` keeps the
// answer back until the test gives it.
async function startHandlerServer(t) {
  const handlers = new Map();
  const requests = [];
  const server = await startHttpsServer((req, res) => {
    requests.push(req.url);
    const handler = handlers.get(req.url);
    if (handler) handler(req, res);
    else res.writeHead(404, { 'Content-Length': 9 }).end('Not Found');
  }, serverPort);
  t.after(() => server.close());
  return {
    requests,
    on(path, handler) { handlers.set(path, handler); },
    hold(path) {
      const arrived = gate();
      const answer = gate();
      handlers.set(path, async (req, res) => {
        arrived.open();
        const { status, body } = await answer.opened;
        res.writeHead(status, { 'Content-Length': Buffer.byteLength(body) }).end(body);
      });
      return { arrived: arrived.opened, answer: (status, body) => answer.open({ status, body }) };
    },
  };
}

// Records, in the page, what reaches the page's own listeners and the console's errors.
const RECORD = `(() => {
  window.__seen = [];
  tesmorDesktop.onUpdateStatus((s) => __seen.push(['update-status', s.state]));
  tesmorDesktop.onFullScreenChanged((v) => __seen.push(['fullscreen-changed', v]));
  window.__consoleErrors = [];
  const error = console.error;
  console.error = (...args) => { __consoleErrors.push(args.join(' ')); return error.apply(console, args); };
  return true;
})()`;

test('the bridge through the real shell: pulled and buffered status, the three events, quit', async (t) => {
  const server = await startHandlerServer(t);
  const check = server.hold(LATEST);
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR bridge' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  await check.arrived;

  // "checking" was published before the page could listen: only the pull tells it.
  assert.equal(await app.eval('typeof window.__tesmorUpdateStatus'), 'undefined');
  const pulled = await app.eval('tesmorDesktop.updateStatus()');
  assert.deepEqual(pulled, { state: 'checking', version: '', currentVersion: '', notes: '', downloaded: 0, total: 0, error: '' });

  // Once an event sent from the page comes back, the bridge's subscription to it stands; one
  // sent before the subscription was answered is lost, so it is sent until one arrives.
  const probes = [
    ['fullscreen-changed', true, 'window.__probeSeen === true'],
    ['updater-failed', 'probe', 'window.__tesmorUpdaterError === "probe"'],
    ['update-status', { ...pulled, probe: 1 }, 'window.__tesmorUpdateStatus?.probe === 1'],
  ];
  await app.eval('tesmorDesktop.onFullScreenChanged((v) => { window.__probeSeen = v; }); true');
  for (const [event, payload, arrived] of probes) {
    await waitFor(async () => {
      await app.eval(`window.__NATIVE__.emit(${JSON.stringify(event)}, ${JSON.stringify(payload)}).then(() => true)`);
      return app.eval(arrived);
    }, { what: `the ${event} probe` });
  }
  // Events reach the page in the order they were sent: once this last one is in, no probe is
  // still on its way.
  await app.eval(`window.__NATIVE__.emit("update-status", ${JSON.stringify({ ...pulled, probe: 2 })}).then(() => true)`);
  await waitFor(() => app.eval('window.__tesmorUpdateStatus.probe === 2'), { what: 'the last probe' });
  await app.eval(RECORD);

  check.answer(503, 'down');
  const failed = await waitFor(() => app.eval('window.__tesmorUpdaterError !== "probe" && window.__tesmorUpdaterError'),
    { what: 'the update failure in the page' });
  assert.match(failed, /503 Service Unavailable/);
  assert.deepEqual(await waitForQuiet(() => app.eval('__seen'), { what: 'the failure events' }), [['update-status', 'failed']]);
  const buffered = await app.eval('window.__tesmorUpdateStatus');
  assert.deepEqual(buffered, { ...pulled, state: 'failed', error: failed });
  assert.deepEqual(await app.eval('tesmorDesktop.updateStatus()'), buffered);
  assert.deepEqual(await app.eval('__consoleErrors'), [`[updater] ${failed}`]);
  await waitFor(() => app.stderr.includes(`[updater] ${failed}\n`), { what: 'the updater line on standard error' });
  assert.equal(await app.eval('document.getElementById("splashVersionTag").textContent'),
    'running TESMOR v0.0993648-live — auto-update failed');

  // The display mode: the answer, then the event to the page's listeners.
  await app.eval('__seen.length = 0; true');
  assert.equal(await app.eval('tesmorDesktop.applyDisplayMode("windowed")'), 'windowed');
  assert.equal(await app.eval('tesmorDesktop.applyDisplayMode("fullscreen")'), 'fullscreen');
  await waitFor(async () => (await app.eval('__seen')).length >= 2, { what: 'two fullscreen events' }).catch(() => {});
  assert.deepEqual(await waitForQuiet(() => app.eval('__seen'), { what: 'the fullscreen events' }),
    [['fullscreen-changed', false], ['fullscreen-changed', true]]);

  // The menu's QUIT button: window.close() ends the program.
  const exited = app.exited;
  app.eval('window.close()').catch(() => {});
  assert.equal(await exited, 0);
});

test('an update found at boot: the update screen follows the download to the install and the restart', async (t) => {
  const server = await startHandlerServer(t);
  const home = makeHome();
  // The running program stands as an AppImage inside its mount (the harness's folder); the
  // package, an executable that reports how it was started, replaces it and is started.
  const appImage = fakeAppImage(home);
  const marker = join(home.dir, 'restarted');
  const pkgFile = writeNewBuild(join(home.dir, 'new-build'), 3 * MiB);
  const pkg = readFileSync(pkgFile);
  const signature = sign(pkgFile);

  const manifest = JSON.stringify({
    version: '0.16.0', notes: 'TESMOR v0.0993700',
    platforms: { 'linux-x86_64-appimage': { url: `https://localhost:${serverPort}/pkg/new-build`, signature } },
  });
  server.on(LATEST, (req, res) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(manifest));
  // The package when the test says: first the head alone, then two thirds, then the rest.
  const started = gate();
  const middle = gate();
  const rest = gate();
  const cut = 2 * MiB;
  server.on('/pkg/new-build', async (req, res) => {
    res.writeHead(200, { 'Content-Length': pkg.length });
    res.flushHeaders();
    started.open(Date.now());
    await middle.opened;
    res.write(pkg.subarray(0, cut));
    await rest.opened;
    res.end(pkg.subarray(cut));
  });

  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR screen', APPIMAGE: appImage, APPDIR: dirname(harnessBinary),
    MARKER: marker, TESMOR_TEST_VALUE: 'TESMOR screen' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  const screen = () => app.eval(`(() => {
    const el = (id) => document.getElementById(id);
    return {
      mode: TesmorUpdater._state().mode,
      shown: el('updateOverlay').classList.contains('show'),
      versions: el('updVersions').textContent,
      detail: el('updDetail').textContent,
      pct: el('updBar').style.getPropertyValue('--upd-bar-pct'),
      indeterminate: el('updBar').classList.contains('indeterminate'),
      intro: el('bootIntroOverlay').style.display,
      status: window.__tesmorUpdateStatus || null,
    };
  })()`);

  // The check answered before the boot intro: the screen takes over and asks for the package.
  const startedAt = await started.opened;
  await waitFor(async () => (await screen()).status?.state === 'downloading', { what: 'the download status' });
  const first = await screen();
  assert.deepEqual({ ...first, status: first.status.downloaded }, {
    mode: 'takeover', shown: true, versions: 'v0.0993648  →  v0.0993700', detail: 'DOWNLOADING 0.0 MB…', pct: '100',
    indeterminate: true, intro: 'none', status: 0,
  });

  // Progress is published for a chunk that comes 250 ms or more after the start.
  await sleep(Math.max(0, startedAt + 300 - Date.now()));
  middle.open();
  const progress = await waitFor(async () => {
    const s = await screen();
    return s.status?.state === 'downloading' && s.status.downloaded > 0 ? s : null;
  }, { what: 'a progress status' });
  const { downloaded, total } = progress.status;
  assert.equal(total, pkg.length);
  assert.ok(downloaded > 0 && downloaded <= cut, `downloaded ${downloaded}`);
  const pct = (downloaded / total) * 100;
  assert.deepEqual({ detail: progress.detail, pct: progress.pct, indeterminate: progress.indeterminate, shown: progress.shown }, {
    detail: `${(downloaded / MiB).toFixed(1)} / ${(total / MiB).toFixed(1)} MB  ·  ${Math.round(pct)}%`, pct: pct.toFixed(1), indeterminate: false, shown: true,
  });

  // The whole package: verified, installed over the AppImage, and the new build started.
  rest.open();
  await waitFor(() => existsSync(`${marker}.sig`), { what: 'the restarted build', timeout: 40000 });
  assert.equal(readFileSync(`${marker}.env`, 'utf8'), 'TESMOR screen\n');
  assert.deepEqual(readFileSync(appImage), pkg);
  assert.deepEqual(await waitForQuiet(() => server.requests.slice(), { what: 'no further request' }), [LATEST, '/pkg/new-build']);
  assert.equal(app.stderr.includes('[updater]'), false, app.stderr);
});
