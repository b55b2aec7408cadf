// The Debian package, installed on this machine (scripts/test installs it from the test build and
// names it in TESMOR_TEST_DEB): the installed program opens its window on the game page, a package
// that dpkg refuses fails the update with dpkg's message and leaves the program runnable, and an
// update offered for the .deb kind is installed through dpkg and restarted into.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, newRun, serverPort, waitFor, waitForWindow } from './support.mjs';
import { LATEST, serve, sign } from './update-server.mjs';

const deb = process.env.TESMOR_TEST_DEB;
const skip = deb ? false : 'the package is installed and named in TESMOR_TEST_DEB by scripts/test';
const PROGRAM = '/usr/games/tesmor';

const installedVersion = () => execFileSync('dpkg-query', ['-W', '-f=${Version}', 'tesmor'], { encoding: 'utf8' });

// `stop()` ends the program and waits for the end of every process of its run.
function start(home, title) {
  const run = newRun();
  const proc = spawn(PROGRAM, [], { env: { ...process.env, ...home.env, TESMOR_TITLE: title, ...run.env }, stdio: ['ignore', 'ignore', 'pipe'] });
  const app = { proc, stderr: '' };
  proc.stderr.on('data', (d) => { app.stderr += d; });
  app.exited = new Promise((r) => proc.on('exit', (code, signal) => r(code ?? signal)));
  app.stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    const code = await app.exited;
    await run.ended();
    return code;
  };
  return app;
}

// The update server on the compiled-in port: the manifest for the first check, 204 for every
// later one; the package at /pkg.
async function updateServer(t, pkg, platforms) {
  const requests = [];
  const server = await serve(t, (req, res) => {
    requests.push(req.url);
    if (req.url === LATEST) {
      if (requests.filter((u) => u === LATEST).length > 1) { res.writeHead(204); res.end(); return; }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ version: '0.16.0', notes: 'TESMOR v0.0993700', platforms }));
      return;
    }
    if (req.url === '/pkg') {
      const body = readFileSync(pkg);
      res.writeHead(200, { 'content-length': String(body.length) });
      res.end(body);
      return;
    }
    res.writeHead(404);
    res.end();
  }, serverPort);
  return { requests, url: server.url('/pkg') };
}

function workDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tesmor-deb-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the installed program names its package kind and opens its window on the game page', { skip }, async (t) => {
  assert.equal(readFileSync('/usr/lib/tesmor/package-kind', 'utf8').trim(), 'deb');
  const desktop = readFileSync('/usr/share/applications/tesmor.desktop', 'utf8');
  assert.match(desktop, new RegExp(`^Exec=${PROGRAM}$`, 'mu'));
  // Only the game page asks for a download, so the request for the package shows it booted.
  const dir = workDir(t);
  const pkg = join(dir, 'held.deb');
  writeFileSync(pkg, 'never served');
  let held;
  const requests = [];
  await serve(t, (req, res) => {
    requests.push(req.url);
    if (req.url === LATEST) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ version: '0.16.0', platforms: { 'linux-x86_64-deb': { url: `https://localhost:${serverPort}/pkg`, signature: sign(pkg) } } }));
    } else {
      held = res;  // answered when the test ends
    }
  }, serverPort);
  t.after(() => held?.destroy());
  const home = makeHome();
  const app = start(home, 'TESMOR installed');
  t.after(async () => { await app.stop(); home.remove(); });
  await waitForWindow('TESMOR installed');
  await waitFor(() => requests.includes('/pkg'), { what: 'the page asking for the package', timeout: 30000 });
  assert.deepEqual(requests, [LATEST, '/pkg']);
});

test('a signed package that dpkg refuses fails the update with its message; the program runs on', { skip }, async (t) => {
  const dir = workDir(t);
  const pkg = join(dir, 'broken.deb');
  writeFileSync(pkg, '!<arch>\nthis is no Debian package\n');
  const before = installedVersion();
  const server = await updateServer(t, pkg, { 'linux-x86_64-deb': { url: `https://localhost:${serverPort}/pkg`, signature: sign(pkg) } });
  const home = makeHome();
  const app = start(home, 'TESMOR broken deb');
  t.after(async () => { await app.stop(); home.remove(); });
  await waitFor(() => /\[updater\] .*\n/u.test(app.stderr), { what: 'the failure line', timeout: 40000 });
  const line = app.stderr.split('\n').find((l) => l.startsWith('[updater] '));
  assert.match(line, /^\[updater\] dpkg -i \S+ failed \(.*\): dpkg(-[a-z]+)?: error: /u);
  assert.deepEqual(server.requests, [LATEST, '/pkg']);
  assert.equal(installedVersion(), before);
  await waitForWindow('TESMOR broken deb');
  assert.equal(app.proc.exitCode, null);
  await app.stop();
  // Started again, the installed program still opens its window.
  const again = start(home, 'TESMOR after broken deb');
  t.after(() => again.stop());
  await waitForWindow('TESMOR after broken deb');
});

test('an update offered for the .deb kind is installed through dpkg and restarted into', { skip }, async (t) => {
  const dir = workDir(t);
  // The new build: the installed package, one version up.
  const tree = join(dir, 'tree');
  execFileSync('dpkg-deb', ['-R', deb, tree]);
  const control = join(tree, 'DEBIAN/control');
  const before = installedVersion();
  const next = before.replace(/(\d+)$/u, (n) => String(Number(n) + 1));
  writeFileSync(control, readFileSync(control, 'utf8').replace(/^Version: .*$/mu, `Version: ${next}`));
  const pkg = join(dir, 'update.deb');
  execFileSync('dpkg-deb', ['--root-owner-group', '-b', tree, pkg], { stdio: 'ignore' });
  // The generic key holds something else: the .deb kind must look up its own key first.
  const other = join(dir, 'other');
  writeFileSync(other, 'not for this kind');
  const server = await updateServer(t, pkg, {
    'linux-x86_64-deb': { url: `https://localhost:${serverPort}/pkg`, signature: sign(pkg) },
    'linux-x86_64': { url: `https://localhost:${serverPort}/other`, signature: sign(other) },
  });
  const oldInode = statSync(PROGRAM).ino;
  const home = makeHome();
  const app = start(home, 'TESMOR deb update');
  t.after(async () => { await app.stop(); home.remove(); });
  // The restarted program checks again: the second manifest request.
  await waitFor(() => server.requests.filter((u) => u === LATEST).length === 2, { what: 'the restarted program', timeout: 60000 });
  assert.deepEqual(server.requests, [LATEST, '/pkg', LATEST]);
  assert.equal(installedVersion(), next);
  // The same process now runs the file dpkg installed.
  assert.equal(app.proc.exitCode, null);
  assert.equal(readlinkSync(`/proc/${app.proc.pid}/exe`), PROGRAM);
  assert.notEqual(statSync(PROGRAM).ino, oldInode);
  assert.equal(statSync(`/proc/${app.proc.pid}/exe`).ino, statSync(PROGRAM).ino);
  await waitForWindow('TESMOR deb update');
  assert.equal(app.stderr.includes('[updater]'), false, app.stderr);
});
