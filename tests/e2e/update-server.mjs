// The update side of the end-to-end tests: the loopback HTTPS server of tests/support with its
// route table and request log, signatures made with the test build's update key, and a new build
// that reports how it was restarted. A log here, as everywhere in these tests, is read for one run
// of the program: once the run has gone quiet or has been stopped (see support.mjs).
import { execFileSync } from 'node:child_process';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, pkiDir, startHttpsServer } from './support.mjs';

export { startScriptedServer } from './support.mjs';

export const LATEST = '/updates/live/latest.json';

// A loopback HTTPS server of the test's own, answering every request with `handler`; on the
// given port (0: a free one). For flows the route table cannot express: a held response, or
// an answer that changes after the first request.
export async function serve(t, handler, port = 0) {
  const server = await startHttpsServer((req, res) => { Promise.resolve(handler(req, res)).catch((e) => { res.destroy(e); }); }, port);
  t.after(() => { server.close(); });
  return { port: server.port, url: (path) => `https://localhost:${server.port}${path}` };
}

// The running program stands as an AppImage in the test's home: an update replaces that file.
export function fakeAppImage(home, mode = 0o755) {
  const path = join(home.dir, 'Tesmor.AppImage');
  writeFileSync(path, '#!/bin/sh\nexit 3\n');
  chmodSync(path, mode);
  return path;
}

// Signs `file` with the test build's update key; the signature as the manifest carries it.
export function sign(file) {
  execFileSync('minisign', ['-S', '-s', join(pkiDir, 'update.key'), '-m', file, '-x', `${file}.sig`], { input: '' });
  return Buffer.from(readFileSync(`${file}.sig`)).toString('base64');
}

// An ELF executable standing in for a new build: the install tests' helper with its new-build
// trailer, which writes its arguments to $MARKER.args and $TESMOR_TEST_VALUE to $MARKER.env.
// Padded with zeros before the trailer to `size` bytes where it is smaller.
export function writeNewBuild(path, size = 0) {
  const helper = readFileSync(join(buildDir, 'tests/native/platform/updater/updater_install_helper'));
  const trailer = Buffer.from('\n--new-build--\n');
  const padding = Buffer.alloc(Math.max(0, size - helper.length - trailer.length));
  writeFileSync(path, Buffer.concat([helper, padding, trailer]));
  return path;
}

// A manifest offering `version` for one platform key.
export function manifest(version, key, url, signature) {
  return { status: 200, headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ version, notes: 'TESMOR v0.0993700', pub_date: '2026-12-01T10:00:00Z',
      platforms: { [key]: { url, signature } } }) };
}
