// The online client's socket (tesmor_modules/networking.js) in the shell's own web view: opened
// over TLS on the game server's port, carrying the session token the shell handed the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launch, makeHome, pkiDir, serverPort, startHttpsServer } from './support.mjs';

test('the socket opens with wss on the game server, with the token the shell handed the page', async (t) => {
  const handshakes = [];
  const server = await startHttpsServer((req, res) => {
    res.writeHead(404, { 'Content-Length': 9 }).end('Not Found');
  }, serverPort, { onWebSocket: (req) => handshakes.push({ url: req.url, host: req.headers.host }) });
  t.after(() => server.close());
  const token = 'e2e tok/+=';
  const home = makeHome();
  const app = launch({ home, harness: true, env: {
    TESMOR_TITLE: 'TESMOR online',
    TESMOR_AUTO_LOGIN: token,
    TESMOR_HARNESS_TRUST_CERT: join(pkiDir, 'server.pem'),
  } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();

  assert.equal(await app.eval('TesmorNet.socketUrl()'), `wss://localhost:${serverPort}/ws?token=${encodeURIComponent(token)}`);
  const state = await app.eval(`new Promise((resolve) => {
    const ws = TesmorNet.connect();
    ws.onopen = () => resolve('open');
    ws.onerror = () => resolve('error');
  })`);
  assert.equal(state, 'open');
  assert.equal(handshakes.length, 1);
  const url = new URL(handshakes[0].url, 'https://x');
  assert.equal(url.pathname, '/ws');
  assert.equal(url.searchParams.get('token'), token);
  assert.equal(handshakes[0].host, `localhost:${serverPort}`);
});
