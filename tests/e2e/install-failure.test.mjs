// An update that downloads and verifies but cannot be installed, end to end: the page's install
// call is answered with the installer's message, the status turns "failed" with it, then
// "updater-failed" carries it, the shell writes it on standard error, the running AppImage is
// left as it was and the page boots on. With such an update the page lives on after the install
// call, which shows that the update screen drew "INSTALLING…" in the web view before it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { writeFileSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { buildDir, launch, makeHome, waitFor } from './support.mjs';
import { LATEST, fakeAppImage, manifest, serve, sign, startScriptedServer } from './update-server.mjs';
import { recordFrames } from '../support/frame-recorder.mjs';

// Serves one package, but holds the request until released, so the test can watch the page's
// install call before the package arrives.
async function heldPackageServer(t, file) {
  let release;
  const released = new Promise((r) => { release = r; });
  t.after(() => release());
  let requested = false;
  const server = await serve(t, async (req, res) => {
    requested = true;
    await released;
    const body = readFileSync(file);
    res.writeHead(200, { 'content-length': String(body.length) });
    res.end(body);
  });
  return { url: server.url('/pkg'), requested: () => requested, release };
}

// A tar archive of one file, in the ustar format.
function tar(name, data) {
  const header = Buffer.alloc(512);
  header.write(name, 0);
  header.write('0000755\0', 100);
  header.write('0000000\0', 108);
  header.write('0000000\0', 116);
  header.write(data.length.toString(8).padStart(11, '0') + '\0', 124);
  header.write('15000000000\0', 136);
  header.write('        ', 148);
  header.write('0', 156);
  header.write('ustar\0' + '00', 257);
  let sum = 0;
  for (const b of header) sum += b;
  header.write(sum.toString(8).padStart(6, '0') + '\0 ', 148);
  const pad = Buffer.alloc((512 - (data.length % 512)) % 512);
  return Buffer.concat([header, data, pad, Buffer.alloc(1024)]);
}

const notAppImage = Buffer.from('#!/bin/sh\necho not an AppImage\n');
const cut = (b) => b.subarray(0, Math.floor(b.length / 2));
const elfLike = Buffer.concat([Buffer.from([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0]), Buffer.alloc(8), Buffer.from([2, 0]), Buffer.alloc(60000, 7)]);
const cases = [
  { name: 'a truncated signed tar.gz', bytes: cut(gzipSync(tar('Tesmor.AppImage', elfLike))), error: /^the update archive /u },
  { name: 'a signed package that holds no AppImage', bytes: notAppImage, error: /no ELF executable/u },
];

for (const c of cases) {
  test(`an install that fails on ${c.name} answers the installer's message and the page boots on`, async (t) => {
    const server = await startScriptedServer(t);
    const home = makeHome();
    const appImage = fakeAppImage(home);
    const pkg = join(home.dir, 'pkg');
    writeFileSync(pkg, c.bytes);
    const held = await heldPackageServer(t, pkg);
    await server.routes({ [LATEST]: manifest('0.16.0', 'linux-x86_64-appimage', held.url, sign(pkg)) });
    const harness = join(buildDir, 'tests/e2e/tesmor_harness');
    const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR install failure', APPIMAGE: appImage, APPDIR: dirname(harness) } });
    t.after(async () => { await app.stop(); home.remove(); });
    await app.ready();
    await waitFor(() => held.requested(), { what: 'the package request' });
    // The page's own install call goes through this wrapper; the statuses are recorded with
    // whether "updater-failed" had come yet.
    await app.eval(`(() => {
      const bridge = window.tesmorDesktop, install = bridge.updateInstall;
      window.__seen = [];
      bridge.onUpdateStatus((s) => window.__seen.push({ state: s.state, error: s.error, failedEvent: window.__tesmorUpdaterError ?? null }));
      bridge.updateInstall = () => install.call(bridge).then(
        (v) => { window.__answer = { ok: v ?? null }; return v; },
        (e) => { window.__answer = { error: String(e) }; throw e; });
      return true;
    })()`);
    held.release();
    const answer = await waitFor(() => app.eval('window.__answer ?? null'), { what: 'the answer to the install call', timeout: 30000 });
    assert.equal(typeof answer.error, 'string', JSON.stringify(answer));
    const message = answer.error.replace(/^Error: /u, '');
    assert.match(message, c.error);
    const seen = await app.eval('window.__seen');
    assert.deepEqual(seen.at(-1), { state: 'failed', error: message, failedEvent: null });
    assert.equal(seen.filter((s) => s.state === 'failed').length, 1);
    assert.equal(await app.eval('window.__tesmorUpdaterError'), message);
    await waitFor(() => app.stderr.includes(`[updater] ${message}\n`), { what: 'the line on standard error' });
    const status = await app.eval('tesmorDesktop.updateStatus()');
    assert.deepEqual({ state: status.state, error: status.error, version: status.version }, { state: 'failed', error: message, version: '0.16.0' });
    // The running program is untouched, nothing was left beside it, and the page boots on.
    assert.equal(readFileSync(appImage, 'utf8'), '#!/bin/sh\nexit 3\n');
    assert.deepEqual(readdirSync(home.dir).filter((n) => n.startsWith('.Tesmor')), []);
    await waitFor(() => app.eval('TesmorUpdater._state().mode === "done"'), { what: 'the normal boot', timeout: 30000 });
    assert.equal(app.proc.exitCode, null);
  });
}

test('the update screen draws "INSTALLING…" in the web view before it asks for the install', async (t) => {
  const server = await startScriptedServer(t);
  const home = makeHome();
  const appImage = fakeAppImage(home);
  const pkg = join(home.dir, 'pkg');
  writeFileSync(pkg, notAppImage);
  const held = await heldPackageServer(t, pkg);
  await server.routes({ [LATEST]: manifest('0.16.0', 'linux-x86_64-appimage', held.url, sign(pkg)) });
  const script = join(home.dir, 'record-frames.js');
  writeFileSync(script, `(${recordFrames})();`);
  const harness = join(buildDir, 'tests/e2e/tesmor_harness');
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR installing', APPIMAGE: appImage,
    APPDIR: dirname(harness), TESMOR_HARNESS_INIT_SCRIPT: script } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  await waitFor(() => held.requested(), { what: 'the package request' });
  // The package arrives once the loaded page draws frame after frame, as it does after a download
  // of some seconds.
  await waitFor(() => app.eval('window.__frames.length >= 30'), { what: 'frames', timeout: 30000 });
  held.release();
  const seen = await waitFor(() => app.eval('window.__atInstall ?? null'), { what: 'the install call', timeout: 30000 });
  assert.equal(seen.mode, 'takeover');
  // A frame began after the one that showed the text, before the install: that one was drawn.
  assert.deepEqual(seen.frames.slice(-2).map((f) => f.detail), ['INSTALLING…', 'INSTALLING…'], JSON.stringify(seen.frames));
  await waitFor(() => app.eval('TesmorUpdater._state().mode === "done"'), { what: 'the normal boot', timeout: 30000 });
  assert.equal(readFileSync(appImage, 'utf8'), '#!/bin/sh\nexit 3\n');
});
