// The real program started with no game server to reach: nothing listens on the port of the
// game-server origin it was built with, so the start-up check fails at once, before the page's
// scripts run, and the version line of the menus must still say that the update failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { lookup } from 'node:dns/promises';
import { launch, makeHome, serverOrigin, serverPort, waitFor } from './support.mjs';

// Whether a connection to host:port is refused (nothing listens there).
function refused(address, port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: address, port });
    socket.once('connect', () => { socket.destroy(); resolve(false); });
    socket.once('error', (e) => resolve(e.code === 'ECONNREFUSED'));
  });
}

test('an offline start shows the failed update in the version line', async (t) => {
  // The end-to-end files run one at a time and each closes its server, so nothing listens on
  // the build's port now; should anything, the check's own error below would not be a refusal.
  const host = new URL(serverOrigin).hostname;
  for (const { address } of await lookup(host, { all: true })) {
    assert.equal(await refused(address, serverPort), true, `something listens on ${address}:${serverPort}`);
  }
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR offline' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await waitFor(() => /\[updater\] .+\n/.test(app.stderr), { what: 'the updater line' });
  const message = app.stderr.split('\n').find((l) => l.startsWith('[updater] ')).slice('[updater] '.length);
  assert.match(message, /connect/i);
  await app.ready();
  const line = () => app.eval('document.getElementById("splashVersionTag").textContent');
  await waitFor(async () => (await line()).endsWith(' — auto-update failed'), { what: 'the failure in the version line' })
    .catch(async (e) => { throw new Error(`${e.message}; the line reads "${await line()}"`); });
  assert.equal(await line(), 'running TESMOR v0.0993648-live — auto-update failed');
  assert.equal(await app.eval('window.__tesmorUpdaterError'), message);
  assert.equal(await app.eval('TesmorUpdater._state().mode'), 'done');
});
