// The online client (tesmor_modules/networking.js) on the real game page: the address of the game
// server's socket (TesmorNet.socketUrl) and the socket it opens (TesmorNet.connect). The version
// line it paints is tested with the update client in pages.test.mjs and updater.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServers, openPage } from './support.mjs';

const TOKEN = 'tok-Ab1.2_3+x/y=';

let browser;
let servers;

useBrowserAndServers((b, s) => {
  browser = b;
  servers = s;
});

async function gamePage({ serverUrl, token } = {}) {
  const initScripts = [];
  if (serverUrl !== undefined) initScripts.push({ fn: (v) => { window.__SERVER_URL__ = v; }, arg: serverUrl });
  if (token !== undefined) initScripts.push({ fn: (v) => { localStorage.setItem('tesmor_token', v); }, arg: token });
  const p = await openPage(browser, { native: null, initScripts });
  await p.page.goto(servers.content.origin + '/tesmor.html');
  return p;
}

test('the socket address: the server\'s host, "/ws", wss for https, and the token only in token mode', async () => {
  const own = new URL(servers.content.origin);
  const enc = encodeURIComponent(TOKEN);
  const rows = [
    { server: 'https://game.example:8443', token: TOKEN, url: `wss://game.example:8443/ws?token=${enc}` },
    { server: 'https://game.example/some/path?x=1', token: TOKEN, url: `wss://game.example/ws?token=${enc}` },
    { server: 'http://127.0.0.1:9', token: TOKEN, url: `ws://127.0.0.1:9/ws?token=${enc}` },
    { server: 'https://game.example', token: undefined, url: 'wss://game.example/ws' },
    // Outside token mode the stored key is ignored and the socket is on the page's own host.
    { server: '', token: TOKEN, url: `ws://${own.host}/ws` },
    { server: servers.content.origin, token: TOKEN, url: `ws://${own.host}/ws` },
    { server: 'not a url', token: TOKEN, url: `ws://${own.host}/ws` },
  ];
  for (const row of rows) {
    const p = await gamePage({ serverUrl: row.server, token: row.token });
    try {
      assert.equal(await p.page.evaluate(() => window.TesmorNet.socketUrl()), row.url, JSON.stringify(row));
      assert.deepEqual(p.errors, []);
    } finally {
      await p.close();
    }
  }
});

test('connect opens the socket on the game server with the session token', async () => {
  const p = await gamePage({ serverUrl: servers.game.origin, token: TOKEN });
  try {
    const state = await p.page.evaluate(() => new Promise((resolve) => {
      const ws = window.TesmorNet.connect();
      ws.onopen = () => resolve('open');
      ws.onerror = () => resolve('error');
    }));
    assert.equal(state, 'open');
    const [handshake, ...more] = servers.game.handshakesOf(p);
    assert.deepEqual(more, []);
    const url = new URL(handshake.url, 'http://x');
    assert.equal(url.pathname, '/ws');
    assert.equal(url.searchParams.get('token'), TOKEN);
    assert.equal(handshake.headers.host, new URL(servers.game.origin).host);
    assert.deepEqual(servers.game.requestsOf(p).filter((r) => r.url.startsWith('/ws')), [], 'a socket, not a fetch');
  } finally {
    await p.close();
  }
});

test('connect gives null when no socket can be made of the server origin, and nothing is opened', async () => {
  const p = await gamePage({ serverUrl: servers.game.origin });
  try {
    // An origin no address can be made of (a port out of range) in place of the bridge's.
    const r = await p.page.evaluate(() => {
      window.TesmorToken.serverOrigin = () => 'http://127.0.0.1:99999';
      return window.TesmorNet.connect();
    });
    assert.equal(r, null);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(servers.game.handshakesOf(p), []);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});
