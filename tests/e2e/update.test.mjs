// The update cycle of the real program against a loopback HTTPS server: the one request of the
// start-up check, a failed check on standard error, none in multi-instance mode, and a whole
// update found at boot: the page's update screen downloads it, the shell verifies and installs
// it and restarts into the new build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, existsSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { buildDir, launch, makeHome, serverPort as PORT, waitFor, waitForQuiet } from './support.mjs';
import { LATEST, fakeAppImage, sign, startScriptedServer, writeNewBuild } from './update-server.mjs';

// The running program stands as an AppImage: an update replaces that file. The program's own
// folder plays the image's mount (APPDIR), as it is for a program started from an AppImage.
const APPDIR = dirname(join(buildDir, 'src/tesmor'));
const HARNESS_APPDIR = dirname(join(buildDir, 'tests/e2e/tesmor_harness'));

test('a failed check writes one line on standard error after exactly one request', async (t) => {
  const server = await startScriptedServer(t);
  await server.routes({ [LATEST]: { status: 503, body: 'down' } });
  const home = makeHome();
  const app = launch({ home, env: { TESMOR_TITLE: 'TESMOR check' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await waitFor(() => /\[updater\] .+\n/.test(app.stderr), { what: 'the updater line' });
  const line = app.stderr.split('\n').find((l) => l.startsWith('[updater] '));
  assert.match(line, /503/);
  const log = await waitForQuiet(() => server.log(), { quiet: 2000, what: 'no further request' });
  assert.deepEqual(log.map((r) => `${r.method} ${r.url}`), [`GET ${LATEST}`]);
  assert.equal(log[0].headers.accept, 'application/json');
  assert.match(log[0].headers['user-agent'], /\S+\/\S+/);
});

test('multi-instance mode makes no request', async (t) => {
  const server = await startScriptedServer(t);
  // A check would leave "checking" or "failed" behind, never "none".
  await server.routes({ [LATEST]: { status: 503 } });
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_MULTI: '1', TESMOR_TITLE: 'TESMOR multi' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  assert.equal(await app.eval('tesmorDesktop.updateStatus().then(s => s.state)'), 'none');
  assert.deepEqual(await waitForQuiet(() => server.log(), { quiet: 2000, what: 'no request' }), []);
  assert.equal(await app.eval('tesmorDesktop.updateStatus().then(s => s.state)'), 'none');
});

test('an update found at boot is downloaded, verified, installed and restarted into', async (t) => {
  const server = await startScriptedServer(t);
  const home = makeHome();
  // The restart runs the new file, which records how it was started.
  const appImage = fakeAppImage(home, 0o751);
  const marker = join(home.dir, 'restarted');
  const newBuild = writeNewBuild(join(home.dir, 'new-build'));
  const signature = sign(newBuild);
  await server.routes({
    [LATEST]: { status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify({
      version: '0.16.0', notes: 'TESMOR v0.0993700', pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64-appimage': { url: `https://localhost:${PORT}/pkg/new-build`, signature } },
    }) },
    '/pkg/new-build': { status: 200, bodyFile: newBuild, chunkDelayMs: 5, chunkSize: 65536 },
  });
  const app = launch({ home, env: { TESMOR_TITLE: 'TESMOR update', APPIMAGE: appImage, APPDIR,
    MARKER: marker, TESMOR_TEST_VALUE: 'TESMOR update' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await waitFor(() => existsSync(`${marker}.sig`), { what: 'the restarted build', timeout: 40000 });
  assert.equal(readFileSync(`${marker}.args`, 'utf8'), '');
  assert.equal(readFileSync(`${marker}.env`, 'utf8'), 'TESMOR update\n');
  assert.ok(readFileSync(appImage).equals(readFileSync(newBuild)));
  assert.equal(statSync(appImage).mode & 0o777, 0o751);
  const paths = (await waitForQuiet(() => server.log(), { what: 'no further request' })).map((r) => r.url);
  assert.deepEqual(paths, [LATEST, '/pkg/new-build']);
  assert.equal(app.stderr.includes('[updater]'), false, app.stderr);
});

test('a package whose signature does not verify fails the update and the page boots on', async (t) => {
  const server = await startScriptedServer(t);
  const home = makeHome();
  const appImage = fakeAppImage(home, 0o755);
  const pkg = join(home.dir, 'pkg');
  writeFileSync(pkg, 'the real package');
  const signature = sign(pkg);
  writeFileSync(pkg, 'a tampered package');
  await server.routes({
    [LATEST]: { status: 200, body: JSON.stringify({ version: '1.0.0', url: `https://localhost:${PORT}/pkg`, signature }) },
    '/pkg': { status: 200, bodyFile: pkg },
  });
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR tampered', APPIMAGE: appImage, APPDIR: HARNESS_APPDIR } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  await waitFor(() => app.eval('tesmorDesktop.updateStatus().then(s => s.state === "failed" ? s : null)'),
    { what: 'the failed status' });
  await waitFor(() => /\[updater\] .+/.test(app.stderr), { what: 'the updater line on standard error' });
  assert.equal(await app.eval('window.__tesmorUpdaterError || null') !== null, true);
  assert.equal(readFileSync(appImage, 'utf8'), '#!/bin/sh\nexit 3\n');
  assert.equal(await app.eval('tesmorDesktop.updateInstall().then(() => "ok", e => String(e))'), 'update not downloaded');
  // After the failure pause the page boots normally.
  await waitFor(() => app.eval('TesmorUpdater._state().mode === "done"'), { what: 'the normal boot' });
});
