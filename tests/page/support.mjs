// Shared helpers of the page tests: Debian's chromium through playwright-core, a static server
// for game-src (the page's own origin) and a second server standing in for the game server,
// and a fake of the framework's script bridge `__NATIVE__` for the desktop bridge script.
//
// Request logs belong to a page: read what a page sent with `server.requestsOf(p)` (or the
// media pages' `p.contentPaths()` / `p.serverPaths()`), never through a log shared by the tests,
// so that a request a closed page still had on its way can never show up in another page's log.
import { chromium } from 'playwright-core';
import { before, after, beforeEach } from 'node:test';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { readBody as readWholeBody, startServer } from '../support/test-server.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const CONTENT_DIR = path.join(ROOT, 'game-src');
export const BRIDGE_SCRIPT_PATH = path.join(ROOT, 'src/desktop/bridge.js');

// A fixed instant for Playwright's clock, so timer arithmetic in the tests is exact.
export const CLOCK_START = Date.UTC(2025, 0, 1, 12, 0, 0);

// Every page is a browser context of its own whose User-Agent ends in a tag of its own; the
// servers below file each request under the tag it carries. Unlike an extra header, the agent
// changes nothing about CORS, and preflights carry it too.
const PAGE_TAG = 'tesmor-test-page/';
let pagesOpened = 0;
const browserAgents = new WeakMap();

function defaultUserAgent(browser) {
  if (!browserAgents.has(browser)) {
    browserAgents.set(browser, (async () => {
      const session = await browser.newBrowserCDPSession();
      const { userAgent } = await session.send('Browser.getVersion');
      await session.detach();
      return userAgent;
    })());
  }
  return browserAgents.get(browser);
}

// A fresh context and its page, tagged. `tag` is the key of the page's request logs.
export async function newTaggedPage(browser, contextOptions = {}) {
  const tag = String(++pagesOpened);
  const userAgent = `${await defaultUserAgent(browser)} ${PAGE_TAG}${tag}`;
  const context = await browser.newContext({ ...contextOptions, userAgent });
  return { context, tag };
}

function pageTagOf(req) {
  const agent = req.headers['user-agent'] ?? '';
  const at = agent.lastIndexOf(PAGE_TAG);
  return at < 0 ? null : agent.slice(at + PAGE_TAG.length);
}

// Requests filed by the page that sent them; those of no tagged page (none are expected) are
// kept apart and read by nobody.
function requestLog() {
  const byPage = new Map();
  return {
    record(req, body) {
      const tag = pageTagOf(req);
      if (!byPage.has(tag)) byPage.set(tag, []);
      byPage.get(tag).push({ method: req.method, url: req.url, headers: { ...req.headers }, body });
    },
    // What the page `p` (anything with its tag) sent, in the order it arrived.
    of(p) {
      if (!p || typeof p.tag !== 'string') throw new TypeError('a request log is read for a page opened by these helpers');
      return [...(byPage.get(p.tag) ?? [])];
    },
  };
}

export async function launchBrowser() {
  // launch() gives every run a fresh temporary user-data directory of its own.
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
    ],
  });
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wav': 'audio/wav',
  '.png': 'image/png',
};

// The body as text; a request that breaks off counts as an empty one.
function readBody(req) {
  return readWholeBody(req).then((b) => b.toString('utf8'), () => '');
}

// The page's own origin: files of game-src, with per-test replacements (`override`) for baked or
// trimmed copies of a page and for small fixture pages. Every request is recorded for its page.
async function startContentServer() {
  const overrides = new Map();
  const log = requestLog();
  const server = await startServer(async (req, res) => {
    const body = await readBody(req);
    log.record(req, body);
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (pathname === '/') pathname = '/index.html';
    if (overrides.has(pathname)) {
      const o = overrides.get(pathname);
      res.writeHead(200, { 'Content-Type': o.type, 'Cache-Control': 'no-store' });
      res.end(o.body);
      return;
    }
    const file = path.resolve(CONTENT_DIR, '.' + pathname);
    if (!file.startsWith(CONTENT_DIR + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const data = await fs.readFile(file);
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : data);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  return {
    origin: server.origin,
    requestsOf: log.of,
    override(pathname, body, type = TYPES[path.extname(pathname)] || 'text/html; charset=utf-8') {
      overrides.set(pathname, { body, type });
    },
    clearOverrides() {
      overrides.clear();
    },
    close: server.close,
  };
}

// Stands in for the game server: allows cross-origin calls with an Authorization header the way
// a real server must for the desktop shell's page, answers JSON and records what it receives
// for the page that sent it (CORS preflights apart).
async function startGameServer() {
  const requests = requestLog();
  const preflights = requestLog();
  const handshakes = requestLog();  // WebSocket handshakes, accepted
  const server = await startServer(async (req, res) => {
    const body = await readBody(req);
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Methods': 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type, X-Test',
      'Access-Control-Max-Age': '0',
    };
    if (req.method === 'OPTIONS') {
      preflights.record(req, body);
      res.writeHead(204, cors).end();
      return;
    }
    requests.record(req, body);
    res.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
    res.end(req.method === 'HEAD' ? undefined : JSON.stringify({ ok: true, url: req.url }));
  }, { onWebSocket: (req) => handshakes.record(req, '') });
  return {
    origin: server.origin,
    requestsOf: requests.of,
    preflightsOf: preflights.of,
    handshakesOf: handshakes.of,
    close: server.close,
  };
}

export async function startServers() {
  const content = await startContentServer();
  const game = await startGameServer();
  return {
    content,
    game,
    // The logs need no reset: they are per page.
    reset() {
      content.clearOverrides();
    },
    async close() {
      await content.close();
      await game.close();
    },
  };
}

// Polls `check` until it returns a truthy value (events from the page arrive asynchronously).
// The timeout is a failure bound only, generous for test files running side by side.
export async function until(check, what = 'condition', timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function readBridgeScript() {
  return fs.readFile(BRIDGE_SCRIPT_PATH, 'utf8');
}

export async function readContent(rel) {
  return fs.readFile(path.join(CONTENT_DIR, rel), 'utf8');
}

// Runs in the page as an init script, before the bridge script: the framework's script bridge,
// driven by the test. `config.responses` maps a command to {value}, {reject: text}, {throws: text}
// or {pending: true} (settled later with __fake.settle); unlisted commands resolve to null.
// `config.shape` leaves out parts of the bridge: "none" (no __NATIVE__), "noInvoke", "invokeNotFn",
// "noListen", or "listenThrows" (listen throws for config.throwFor).
export function installFakeNative(config) {
  const cfg = config || {};
  const fake = {
    calls: [],
    subs: [],
    handlers: {},
    pending: {},
    promises: [],
    emit(name, payload) {
      for (const h of fake.handlers[name] || []) h({ event: name, id: 1, payload });
    },
    emitRecord(name, rec) {
      for (const h of fake.handlers[name] || []) h(rec);
    },
    settle(cmd, outcome) {
      const list = fake.pending[cmd] || [];
      fake.pending[cmd] = [];
      for (const p of list) {
        if (outcome && 'reject' in outcome) p.reject(outcome.reject);
        else p.resolve(outcome ? outcome.value : null);
      }
    },
    count(cmd) {
      return fake.calls.filter((c) => c.cmd === cmd).length;
    },
  };
  window.__fake = fake;
  if (cfg.shape === 'none') return;
  const native = {};
  if (cfg.shape === 'invokeNotFn') native.invoke = 'not a function';
  else if (cfg.shape !== 'noInvoke') {
    native.invoke = function (cmd, args) {
      fake.calls.push({ cmd, args: args === undefined ? '<undefined>' : args, argc: arguments.length });
      const r = (cfg.responses || {})[cmd];
      let p;
      if (r && 'throws' in r) throw new Error(r.throws);
      if (r && 'reject' in r) p = Promise.reject(r.reject);
      else if (r && r.pending) {
        p = new Promise((resolve, reject) => {
          (fake.pending[cmd] = fake.pending[cmd] || []).push({ resolve, reject });
        });
      } else p = Promise.resolve(r && 'value' in r ? r.value : null);
      fake.promises.push(p);
      return p;
    };
  }
  if (cfg.shape !== 'noListen') {
    native.listen = function (name, handler) {
      if (cfg.shape === 'listenThrows' && name === cfg.throwFor) throw new Error('listen failed');
      fake.subs.push(name);
      (fake.handlers[name] = fake.handlers[name] || []).push(handler);
      return Promise.resolve(() => {});
    };
  }
  window.__NATIVE__ = native;
}

// A context whose pages see the framework's script bridge (unless `native` is null) and the
// desktop bridge script, as the shell's initialization script gives them. Collects page errors.
// With `clock`, Playwright's clock is installed at CLOCK_START and paused there before any page
// loads, so page timers fire only when the test runs the clock.
export async function openPage(browser, { native = {}, bridge = true, initScripts = [], clock = false } = {}) {
  const { context, tag } = await newTaggedPage(browser);
  if (clock) {
    await context.clock.install({ time: CLOCK_START - 1000 });
    await context.clock.pauseAt(CLOCK_START);
  }
  if (native !== null) await context.addInitScript(installFakeNative, native);
  if (native !== null && bridge) await context.addInitScript({ content: await readBridgeScript() });
  for (const s of initScripts) {
    if (typeof s === 'string') await context.addInitScript({ content: s });
    else await context.addInitScript(s.fn, s.arg);
  }
  const page = await context.newPage();
  const errors = [];
  const consoleErrors = [];
  page.on('pageerror', (e) => errors.push(String(e && e.message ? e.message : e)));
  page.on('console', (m) => {
    // Media that are not in the tree yet answer 404; that is not the scripts' doing.
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) consoleErrors.push(m.text());
  });
  return { context, page, tag, errors, consoleErrors, close: () => context.close() };
}

// One browser and the two servers for a test file: started before its first test, their
// overrides reset before each test, closed after the last. `onStart` receives them; `onEach` runs after each reset.
export function useBrowserAndServers(onStart, onEach = () => {}) {
  let browser;
  let servers;
  before(async () => {
    browser = await launchBrowser();
    servers = await startServers();
    await onStart(browser, servers);
  });
  after(async () => {
    await browser?.close();
    await servers?.close();
  });
  beforeEach(() => {
    servers.reset();
    return onEach(servers);
  });
}

// --- the content as the shell serves it, and a scriptable game server ----------------------

const BUILD_DIR = path.resolve(process.env.TESMOR_TEST_BUILD ?? path.join(ROOT, 'build-test'));

async function newestSourceMtime(dir) {
  let newest = 0;
  for (const entry of await fs.readdir(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) newest = Math.max(newest, await newestSourceMtime(p));
    else newest = Math.max(newest, (await fs.stat(p)).mtimeMs);
  }
  return newest;
}

// key -> bytes of the build's embedded content table, or null when there is no build or the
// table is older than game-src (then the tests read game-src itself).
async function embeddedTable() {
  const manifestPath = path.join(BUILD_DIR, 'content/manifest.json');
  let manifest;
  let blob;
  try {
    manifest = JSON.parse(await fs.readFile(manifestPath, 'utf8'));
    blob = await fs.readFile(path.join(BUILD_DIR, 'content/embedded_content.bin'));
    if ((await fs.stat(manifestPath)).mtimeMs < await newestSourceMtime(CONTENT_DIR)) return null;
  } catch {
    return null;
  }
  const table = new Map();
  for (const slot of manifest.slots) {
    if (!slot || typeof slot.key !== 'string') continue;
    table.set(slot.key, { stream: blob.subarray(slot.offset, slot.offset + slot.stored_size), bytes: null });
  }
  return {
    get(key) {
      const e = table.get(key);
      if (!e) return null;
      if (!e.bytes) e.bytes = zlib.brotliDecompressSync(e.stream);
      return e.bytes;
    },
  };
}

function sourceTable() {
  return {
    async get(key) {
      const file = path.resolve(CONTENT_DIR, '.' + key);
      if (!file.startsWith(CONTENT_DIR + path.sep)) return null;
      try {
        const st = await fs.stat(file);
        return st.isFile() ? await fs.readFile(file) : null;
      } catch {
        return null;
      }
    },
  };
}

// The content type the shell gives: ".svg" by name, then the bytes' signature, then the
// extension, anything else as a page.
export function shellContentType(key, bytes) {
  if (key.endsWith('.svg')) return 'image/svg+xml';
  const head = bytes.subarray(0, 16);
  const ascii = head.toString('latin1');
  const text = bytes.subarray(0, 64).toString('utf8').trimStart().toLowerCase();
  if (text.startsWith('<!doctype html') || text.startsWith('<html')) return 'text/html';
  if (ascii.startsWith('\0asm')) return 'application/wasm';
  if (head[0] === 0x89 && ascii.slice(1, 4) === 'PNG') return 'image/png';
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return 'image/jpeg';
  if (ascii.startsWith('RIFF') && ascii.slice(8, 12) === 'WAVE') return 'audio/x-wav';
  if (ascii.startsWith('wOF2')) return 'application/font-woff';
  if (head.length >= 4 && head.readUInt32BE(0) === 0x00010000) return 'application/font-sfnt';
  if (ascii.startsWith('PK\x03\x04')) return 'application/zip';
  const ext = { '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.txt': 'text/plain', '.html': 'text/html' };
  return ext[path.extname(key)] || 'text/html';
}

// The page's own origin, served by the shell's rules: the address cut at "?" or "#", one
// trailing "/" removed, percent-decoded, looked up exactly, then with ".html", then with
// "/index.html", then the root page; so a missing file answers the root page's markup with
// status 200. The bytes are the build's embedded table (`source` says which: "embedded" or
// "game-src"). Every request is recorded for its page.
export async function startShellContentServer() {
  const embedded = await embeddedTable();
  const table = embedded ?? sourceTable();
  const log = requestLog();
  const server = await startServer(async (req, res) => {
    await readBody(req);
    log.record(req, '');
    let rest = req.url.split(/[?#]/)[0].replace(/^\/+/, '');
    if (rest.endsWith('/')) rest = rest.slice(0, -1);
    try {
      rest = decodeURIComponent(rest);
    } catch { /* kept as written */ }
    const tried = rest === '' ? ['/index.html'] : ['/' + rest, '/' + rest + '.html', '/' + rest + '/index.html', '/index.html'];
    for (const key of tried) {
      const bytes = await table.get(key);
      if (bytes) {
        const served = '/' + (rest === '' ? 'index.html' : rest);
        res.writeHead(200, { 'Content-Type': shellContentType(served, bytes), 'Content-Length': bytes.length });
        res.end(req.method === 'HEAD' ? undefined : bytes);
        return;
      }
    }
    res.writeHead(500, { 'Content-Type': 'text/plain' }).end('asset not found: ' + rest);
  });
  return { origin: server.origin, requestsOf: log.of, source: embedded ? 'embedded' : 'game-src', close: server.close };
}

// Stands in for the game server with a route table set per test: path (without query) ->
// {status = 200, body (string or Buffer), file (relative to game-src), type, abort (the
// connection is cut), hold (answered when release(path) is called)}. Unlisted paths answer
// 404. Cross-origin reads are allowed. Every request is recorded for its page.
export async function startRouteServer() {
  let routes = {};
  const log = requestLog();
  const held = new Map();
  const server = await startServer(async (req, res) => {
    await readBody(req);
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization, Content-Type' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    log.record(req, '');
    const pathname = new URL(req.url, 'http://x').pathname;
    const route = routes[pathname];
    const answer = async () => {
      if (!route) {
        res.writeHead(404, { ...cors, 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      if (route.abort) {
        req.socket.destroy();
        return;
      }
      const body = route.file !== undefined ? await fs.readFile(path.join(CONTENT_DIR, route.file)) : Buffer.from(route.body ?? '');
      const type = route.type ?? TYPES[path.extname(route.file ?? pathname)] ?? 'application/octet-stream';
      res.writeHead(route.status ?? 200, { ...cors, 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (route && route.hold) {
      if (!held.has(pathname)) held.set(pathname, []);
      held.get(pathname).push(answer);
      return;
    }
    await answer();
  });
  return {
    origin: server.origin,
    requestsOf: log.of,
    setRoutes(table) {
      routes = { ...table };
    },
    // Answers the held requests of a path.
    async release(pathname) {
      const list = held.get(pathname) ?? [];
      held.delete(pathname);
      for (const answer of list) await answer();
    },
    reset() {
      routes = {};
      held.clear();
    },
    close: server.close,
  };
}
