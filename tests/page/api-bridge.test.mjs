// The fetch bridge of the pages (tesmor_modules/api-bridge.js) on the real game page: which
// fetches go to the game-server origin and which stay with the page's own origin, which carry the
// bearer token, what happens without a server origin or with the page's own origin, the
// __SERVER_URL__ default, and the token accessor TesmorToken in and out of token mode.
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

function setServerUrl(value) {
  return { fn: (v) => { window.__SERVER_URL__ = v; }, arg: value };
}
function storeToken(value) {
  return { fn: (v) => { try { localStorage.setItem('tesmor_token', v); } catch { /* none */ } }, arg: value };
}

async function gamePage(initScripts) {
  const p = await openPage(browser, { native: null, initScripts });
  await p.page.goto(servers.content.origin + '/tesmor.html');
  return p;
}

// Runs one fetch in the page; `marker` tags the address so the request can be found again.
function runFetch(page, row, marker, serverOrigin) {
  return page.evaluate(async ({ row, marker, serverOrigin }) => {
    const addr = row.url + (row.url.includes('?') ? '&' : '?') + 'case=' + marker;
    let input;
    switch (row.kind || 'string') {
      case 'request': input = new Request(addr); break;
      case 'url': input = new URL(addr, location.href); break;
      case 'absPage': input = location.origin + addr; break;
      case 'absServer': input = serverOrigin + addr; break;
      default: input = addr;
    }
    try {
      const r = await fetch(input, row.init);
      return { status: r.status };
    } catch (e) {
      return { error: String(e) };
    }
  }, { row, marker, serverOrigin });
}

function find(list, marker) {
  return list.filter((r) => new URL(r.url, 'http://x').searchParams.get('case') === marker);
}

// Where a marked request of the page `p` arrived, exactly once, and what it carried.
function locate(p, marker) {
  const atServer = find(servers.game.requestsOf(p), marker);
  const atPage = find(servers.content.requestsOf(p), marker);
  assert.equal(atServer.length + atPage.length, 1, `request ${marker} arrived exactly once`);
  return atServer.length ? { where: 'server', req: atServer[0] } : { where: 'page', req: atPage[0] };
}

const ROUTES = [
  // [name, fetch, where it goes, Authorization expected (true = the stored token)]
  ['GET /api/ read', { url: '/api/me' }, 'server', true],
  ['POST /api/ write', { url: '/api/login', init: { method: 'POST', body: '{"a":1}' } }, 'server', true],
  ['GET /upload/ read', { url: '/upload/piece-svg/bear' }, 'server', true],
  ['POST /upload/ write', { url: '/upload/avatar-svg/a1', init: { method: 'POST', body: '<svg/>' } }, 'server', true],
  ['GET /presets/ read', { url: '/presets/board-config.json' }, 'server', false],
  ['PUT /presets/ write', { url: '/presets/board-config.json', init: { method: 'PUT', body: '{}' } }, 'server', true],
  ['lower-case post is a write', { url: '/presets/fx-config.json', init: { method: 'post', body: '{}' } }, 'server', true],
  ['HEAD /images/ read', { url: '/images/bear/bear.svg', init: { method: 'HEAD' } }, 'server', false],
  ['lower-case get is a read', { url: '/presets/palette-config.json', init: { method: 'get' } }, 'server', false],
  ['lower-case head is a read', { url: '/avatars/a2.svg', init: { method: 'head' } }, 'server', false],
  ['GET /images/ read', { url: '/images/bear/bear.svg' }, 'server', false],
  ['explicit GET /avatars/ read', { url: '/avatars/a1.svg', init: { method: 'GET' } }, 'server', false],
  ['DELETE /avatars/ write', { url: '/avatars/a1.svg', init: { method: 'DELETE' } }, 'server', true],
  ['PATCH /images/ write', { url: '/images/x.svg', init: { method: 'PATCH', body: 'x' } }, 'server', true],
  ['/sfx/ stays', { url: '/sfx/move/move1.wav' }, 'page', false],
  ['/fonts/ stays', { url: '/fonts/fonts.css' }, 'page', false],
  ['POST to /sfx/ stays', { url: '/sfx/x', init: { method: 'POST', body: 'x' } }, 'page', false],
  ['relative presets/ stays', { url: 'presets/board-config.json' }, 'page', false],
  ['relative api/ write stays', { url: 'api/me', init: { method: 'POST', body: 'x' } }, 'page', false],
  ['/api without its slash stays', { url: '/api' }, 'page', false],
  ['/apis/ stays', { url: '/apis/x' }, 'page', false],
  ['upper-case /API/ stays', { url: '/API/me' }, 'page', false],
  ['Request object stays', { kind: 'request', url: '/api/me' }, 'page', false],
  ['URL object stays', { kind: 'url', url: '/api/me' }, 'page', false],
  ['absolute page address stays', { kind: 'absPage', url: '/api/me' }, 'page', false],
  ['absolute server address untouched', { kind: 'absServer', url: '/api/me' }, 'server', false],
  ['caller headers kept beside the token', { url: '/api/me', init: { headers: { 'X-Test': 'yes' } } }, 'server', true, { 'x-test': 'yes' }],
  ['caller headers as pairs kept', { url: '/api/me', init: { headers: [['X-Test', 'pairs']] } }, 'server', true, { 'x-test': 'pairs' }],
  ['caller Authorization wins', { url: '/api/me', init: { headers: { Authorization: 'Bearer mine' } } }, 'server', 'Bearer mine'],
];

test('token mode: routing and bearer token by path and method', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin), storeToken(TOKEN)]);
  try {
    for (const [i, [name, row, where, auth, extra]] of ROUTES.entries()) {
      const marker = String(i);
      const result = await runFetch(p.page, row, marker, servers.game.origin);
      assert.equal(result.error, undefined, `${name}: fetch failed: ${result.error}`);
      const got = locate(p, marker);
      assert.equal(got.where, where, `${name}: destination`);
      const expected = auth === true ? 'Bearer ' + TOKEN : auth === false ? undefined : auth;
      assert.equal(got.req.headers.authorization, expected, `${name}: Authorization`);
      const method = (row.init && row.init.method ? row.init.method : 'GET').toUpperCase();
      assert.equal(got.req.method, method, `${name}: method`);
      if (row.init && row.init.body) assert.equal(got.req.body, row.init.body, `${name}: body`);
      if (!row.kind || row.kind === 'absServer') {
        assert.equal(new URL(got.req.url, 'http://x').pathname, row.url.startsWith('/') ? row.url : '/' + row.url, `${name}: path`);
      }
      for (const [k, v] of Object.entries(extra || {})) assert.equal(got.req.headers[k], v, `${name}: header ${k}`);
    }
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('token mode: markup and image elements keep loading from the page origin', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin), storeToken(TOKEN)]);
  try {
    // Only the page modules' own preset fetches go to the server.
    const atServer = servers.game.requestsOf(p).map((r) => new URL(r.url, 'http://x').pathname);
    assert.deepEqual(atServer.filter((path) => !path.startsWith('/presets/')), [], atServer.join(' '));
    const paths = servers.content.requestsOf(p).map((r) => new URL(r.url, 'http://x').pathname);
    assert.ok(paths.includes('/images/splash/tesmor-online-text.svg'), paths.join(' '));
    assert.ok(paths.includes('/tesmor_modules/api-bridge.js'));
  } finally {
    await p.close();
  }
});

test('token mode without a stored token: server paths go out without Authorization', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin)]);
  try {
    for (const [i, row] of [{ url: '/api/me' }, { url: '/upload/x', init: { method: 'POST', body: 'b' } }].entries()) {
      await runFetch(p.page, row, 'n' + i, servers.game.origin);
      const got = locate(p, 'n' + i);
      assert.equal(got.where, 'server');
      assert.equal(got.req.headers.authorization, undefined);
    }
  } finally {
    await p.close();
  }
});

test('token mode: the server address is reduced to its origin', async () => {
  for (const [i, suffix] of ['/', '/some/base/path', '/?q=1#frag'].entries()) {
    const p = await gamePage([setServerUrl(servers.game.origin + suffix), storeToken(TOKEN)]);
    try {
      await runFetch(p.page, { url: '/api/me' }, 'o' + i, servers.game.origin);
      const got = locate(p, 'o' + i);
      assert.equal(got.where, 'server', suffix);
      assert.equal(new URL(got.req.url, 'http://x').pathname, '/api/me', suffix);
      assert.equal(got.req.headers.authorization, 'Bearer ' + TOKEN, suffix);
    } finally {
      await p.close();
    }
  }
});

test('token mode: a token stored later is used by the next fetch, a cleared one is not', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin)]);
  try {
    assert.equal(await p.page.evaluate(() => TesmorToken.set('later-token')), true);
    await runFetch(p.page, { url: '/api/me' }, 'l1', servers.game.origin);
    assert.equal(locate(p, 'l1').req.headers.authorization, 'Bearer later-token');
    assert.equal(await p.page.evaluate(() => TesmorToken.clear()), true);
    await runFetch(p.page, { url: '/api/me' }, 'l2', servers.game.origin);
    assert.equal(locate(p, 'l2').req.headers.authorization, undefined);
  } finally {
    await p.close();
  }
});

const NO_TOKEN_MODE = [
  ['no server origin', null],
  ['empty server origin', ''],
  ['the page origin', 'PAGE'],
  ['the page origin with a path', 'PAGE/sub/dir/'],
  ['not an address', 'not a url'],
  ['a non-string value', 42],
];

test('no server origin or the same origin: every fetch is left alone and no token is read', async () => {
  const rows = [
    { url: '/api/me' },
    { url: '/presets/board-config.json', init: { method: 'PUT', body: '{}' } },
    { url: '/upload/avatar-svg/a1', init: { method: 'POST', body: '<svg/>' } },
    { url: '/images/bear/bear.svg' },
    { url: '/avatars/a1.svg' },
  ];
  for (const [name, value] of NO_TOKEN_MODE) {
    const init = [storeToken(TOKEN)];
    if (value !== null) init.push(setServerUrl(typeof value === 'string' ? value.replace('PAGE', servers.content.origin) : value));
    const p = await gamePage(init);
    try {
      for (const [i, row] of rows.entries()) {
        const marker = `${name}-${i}`.replace(/\W/g, '_');
        const result = await runFetch(p.page, row, marker, servers.game.origin);
        assert.equal(result.error, undefined, `${name}: ${result.error}`);
        const got = locate(p, marker);
        assert.equal(got.where, 'page', `${name}: ${row.url}`);
        assert.equal(got.req.headers.authorization, undefined, `${name}: ${row.url}`);
      }
      const seen = await p.page.evaluate(() => ({ mode: TesmorToken.tokenMode(), token: TesmorToken.get() }));
      assert.deepEqual(seen, { mode: false, token: null }, name);
      assert.equal(servers.game.requestsOf(p).length + servers.game.preflightsOf(p).length, 0, name);
    } finally {
      await p.close();
    }
  }
});

test('__SERVER_URL__: a value set before the bridge stays, a missing one becomes ""', async () => {
  const cases = [
    ['missing', undefined, ''],
    ['server origin', 'GAME', 'GAME'],
    ['empty', '', ''],
    ['null', null, null],
    ['garbage text', 'not a url', 'not a url'],
  ];
  for (const [name, value, expected] of cases) {
    const sub = (v) => (typeof v === 'string' ? v.replace('GAME', servers.game.origin) : v);
    const p = await gamePage(value === undefined ? [] : [setServerUrl(sub(value))]);
    try {
      const seen = await p.page.evaluate(() => window.__SERVER_URL__);
      assert.equal(seen, sub(expected), name);
    } finally {
      await p.close();
    }
  }
});

test('TesmorToken in token mode: get, set and clear use tesmor_token', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin), storeToken('stored-1')]);
  try {
    const r = await p.page.evaluate(() => {
      const out = { mode: TesmorToken.tokenMode(), origin: TesmorToken.serverOrigin() };
      out.first = TesmorToken.get();
      out.header = TesmorToken.authHeaders();
      out.setOk = TesmorToken.set('stored-2');
      out.afterSet = localStorage.getItem('tesmor_token');
      out.rejected = [TesmorToken.set(''), TesmorToken.set(null), TesmorToken.set(5), TesmorToken.set()];
      out.afterRejected = localStorage.getItem('tesmor_token');
      out.clearOk = TesmorToken.clear();
      out.afterClear = localStorage.getItem('tesmor_token');
      out.getAfterClear = TesmorToken.get();
      out.headerAfterClear = TesmorToken.authHeaders();
      localStorage.setItem('tesmor_token', '');
      out.emptyStored = TesmorToken.get();
      return out;
    });
    assert.deepEqual(r, {
      mode: true,
      origin: servers.game.origin,
      first: 'stored-1',
      header: { Authorization: 'Bearer stored-1' },
      setOk: true,
      afterSet: 'stored-2',
      rejected: [false, false, false, false],
      afterRejected: 'stored-2',
      clearOk: true,
      afterClear: null,
      getAfterClear: null,
      headerAfterClear: {},
      emptyStored: null,
    });
  } finally {
    await p.close();
  }
});

test('TesmorToken outside token mode ignores the stored key and never writes it', async () => {
  for (const value of [null, 'PAGE']) {
    const init = [storeToken('kept')];
    if (value) init.push(setServerUrl(servers.content.origin));
    const p = await gamePage(init);
    try {
      const r = await p.page.evaluate(() => ({
        get: TesmorToken.get(),
        set: TesmorToken.set('other'),
        afterSet: localStorage.getItem('tesmor_token'),
        clear: TesmorToken.clear(),
        afterClear: localStorage.getItem('tesmor_token'),
        header: TesmorToken.authHeaders(),
        origin: TesmorToken.serverOrigin(),
      }));
      assert.deepEqual(r, { get: null, set: false, afterSet: 'kept', clear: false, afterClear: 'kept', header: {}, origin: null }, String(value));
    } finally {
      await p.close();
    }
  }
});

test('TesmorToken swallows storage failures and fetches still go out', async () => {
  const breakStorage = () => {
    for (const name of ['getItem', 'setItem', 'removeItem']) {
      Storage.prototype[name] = function () { throw new DOMException('denied', 'SecurityError'); };
    }
  };
  const p = await gamePage([setServerUrl(servers.game.origin), { fn: breakStorage }]);
  try {
    const r = await p.page.evaluate(() => ({
      get: TesmorToken.get(),
      set: TesmorToken.set('x'),
      clear: TesmorToken.clear(),
      mode: TesmorToken.tokenMode(),
    }));
    assert.deepEqual(r, { get: null, set: false, clear: false, mode: true });
    await runFetch(p.page, { url: '/api/me' }, 's1', servers.game.origin);
    const got = locate(p, 's1');
    assert.equal(got.where, 'server');
    assert.equal(got.req.headers.authorization, undefined);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('a fetch the browser refuses is still a rejection, not a throw', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin), storeToken(TOKEN)]);
  try {
    const r = await p.page.evaluate(() => {
      let threw = false;
      let promise;
      try {
        promise = fetch('/api/me', { headers: { 'Bad Header\n': 'x' } });
      } catch {
        threw = true;
      }
      return (promise || Promise.resolve()).then(() => ({ threw, rejected: false }), (e) => ({ threw, rejected: e instanceof TypeError }));
    });
    assert.deepEqual(r, { threw: false, rejected: true });
    assert.equal(servers.game.requestsOf(p).filter((q) => q.url.startsWith('/api/me')).length, 0);
  } finally {
    await p.close();
  }
});

test('TesmorToken.isOwnContent: the page\'s own scheme and host without user info, in any form of address', async () => {
  const p = await gamePage([setServerUrl(servers.game.origin)]);
  try {
    const own = servers.content.origin;
    const rows = [
      ['/sfx/a.wav', true],
      ['images/bear/bear.svg', true],
      ['./x.svg', true],
      ['../../x.svg', true],
      [`${own}/presets/sound-config.json`, true],
      [own.toUpperCase() + '/x', true],
      [`${servers.game.origin}/images/x.svg`, false],
      ['//elsewhere.invalid/x.svg', false],
      [own.replace('http://', 'https://') + '/x', false],
      [own.replace('http://', 'http://user:pw@') + '/x', false],
      [own.replace('http://', 'http://user@') + '/x', false],
      ['data:image/svg+xml,<svg/>', false],
      ['javascript:void 0', false],
      ['http://[::1', false],
      ['', false],
      [null, false],
      [42, false],
    ];
    const got = await p.page.evaluate((list) => list.map(([a]) => window.TesmorToken.isOwnContent(a)), rows);
    assert.deepEqual(rows.map(([a], i) => [a, got[i]]), rows);
  } finally {
    await p.close();
  }
});
