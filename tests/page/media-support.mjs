// Shared set-up of the media service tests: one browser, the content served by the shell's
// rules (the embedded bytes, a missing file answered with the root page), and a game server
// whose routes each test sets. The game page gets the server origin as the shell's
// initialization script gives it, so the fetch bridge sends server paths there.
// Request logs belong to a page: read them with `p.contentPaths()` and `p.serverPaths()` of the
// page `env.open()` gave, never from a log shared by the tests.
import { before, after, beforeEach } from 'node:test';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, newTaggedPage, startShellContentServer, startRouteServer, CONTENT_DIR, CLOCK_START } from './support.mjs';

export { CONTENT_DIR };

export function useMediaPages(onStart = () => {}) {
  const env = {};
  before(async () => {
    env.browser = await launchBrowser();
    env.content = await startShellContentServer();
    env.server = await startRouteServer();
    await onStart(env);
  });
  after(async () => {
    await env.browser?.close();
    await env.content?.close();
    await env.server?.close();
  });
  beforeEach(() => {
    env.server.reset();
  });

  // Opens the game page. `serverUrl` false leaves __SERVER_URL__ unset (the page's own origin);
  // `initScripts` run before the page's scripts; `clock` installs Playwright's clock paused at
  // CLOCK_START, so page timers fire only when the test runs it; `prepare(context)` runs before
  // the page opens (routes of the test's own). Console lines and page errors are collected.
  // `contentPaths(prefix)` and `serverPaths(prefix)` give the paths (with query) this page asked
  // of the content server and of the game server, optionally filtered by their start.
  env.open = async ({ serverUrl = true, initScripts = [], url = '/tesmor.html', clock = false, prepare = null } = {}) => {
    const { context, tag } = await newTaggedPage(env.browser);
    if (clock) {
      await context.clock.install({ time: CLOCK_START - 1000 });
      await context.clock.pauseAt(CLOCK_START);
    }
    if (prepare) await prepare(context);
    if (serverUrl !== false) {
      const origin = serverUrl === true ? env.server.origin : serverUrl;
      await context.addInitScript({ content: `window.__SERVER_URL__ = ${JSON.stringify(origin)};\n` });
    }
    for (const s of initScripts) {
      if (typeof s === 'string') await context.addInitScript({ content: s });
      else await context.addInitScript(s.fn, s.arg);
    }
    const page = await context.newPage();
    const errors = [];
    const consoleLines = [];
    page.on('pageerror', (e) => errors.push(String(e && e.message ? e.message : e)));
    page.on('console', (m) => consoleLines.push({ type: m.type(), text: m.text() }));
    const p = { context, page, tag, errors, consoleLines, close: () => context.close() };
    const paths = (server, prefix) => server.requestsOf(p).map((r) => r.url).filter((u) => u.startsWith(prefix));
    p.contentPaths = (prefix = '') => paths(env.content, prefix);
    p.serverPaths = (prefix = '') => paths(env.server, prefix);
    await page.goto(env.content.origin + url);
    return p;
  };
  return env;
}

export async function readPreset(name) {
  return JSON.parse(await fs.readFile(path.join(CONTENT_DIR, 'presets', name), 'utf8'));
}

// A route answering with a file of the content.
export function fileRoute(rel) {
  return { file: rel.replace(/^\//, '') };
}

export function jsonRoute(value, status = 200) {
  return { status, body: JSON.stringify(value), type: 'application/json' };
}

// Line art styled by class rules, presentation attributes and inline style, with one filled
// shape, one blue-filled shape and one shape with no fill set (black by default).
export const STYLED_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 283.4 283.4">'
  + '<style>.st0{fill:none;stroke:#000000;stroke-width:4}.st1{fill:#ff0000;stroke:#00ff00}</style>'
  + '<path class="st0" d="M10 10L100 100"/><circle class="st1" cx="50" cy="50" r="20"/>'
  + '<rect x="1" y="1" width="5" height="5" fill="none" stroke="#123456"/>'
  + '<polygon class="st0" points="0,0 5,5 0,5" style="fill:blue"/><line x1="0" y1="0" x2="9" y2="9"/></svg>';
