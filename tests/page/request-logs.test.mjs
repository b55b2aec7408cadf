// The request logs of the page tests' servers belong to the page that sent each request: two
// pages open side by side each see only their own requests (CORS preflights too), and a request
// its page still had on its way when it was closed never shows up in the next page's log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServers, openPage } from './support.mjs';
import { waitFor } from '../support/poll.mjs';
import { useMediaPages } from './media-support.mjs';

const BLANK = '<!DOCTYPE html><html><head><title>blank</title></head><body></body></html>';

let browser;
let servers;
useBrowserAndServers((b, s) => {
  browser = b;
  servers = s;
}, (s) => s.content.override('/blank.html', BLANK));
const media = useMediaPages();

// Sends, from the page, one same-origin fetch and one cross-origin fetch with a header that
// asks for a preflight, both marked with `from`; settles when both are answered.
function sendMarked(page, serverOrigin, from) {
  return page.evaluate(async ({ serverOrigin, from }) => {
    const own = await fetch('/blank.html?from=' + from);
    const other = await fetch(serverOrigin + '/api/x?from=' + from, { headers: { Authorization: 'Bearer ' + from } });
    return [own.status, other.status];
  }, { serverOrigin, from });
}

const marks = (list) => list.map((r) => new URL(r.url, 'http://x').searchParams.get('from')).filter(Boolean);

test('two pages open side by side each find only their own requests in every log', async () => {
  const pages = {};
  for (const name of ['a', 'b']) {
    pages[name] = await openPage(browser, { native: null });
    await pages[name].page.goto(servers.content.origin + '/blank.html');
  }
  try {
    // Interleaved, so a log shared by the pages would hold both marks in each.
    for (const name of ['a', 'b', 'a']) {
      assert.deepEqual(await sendMarked(pages[name].page, servers.game.origin, name), [200, 200]);
    }
    const rows = [
      // [what, log of a page]
      ['page origin', (p) => servers.content.requestsOf(p)],
      ['game server', (p) => servers.game.requestsOf(p)],
      ['preflights at the game server', (p) => servers.game.preflightsOf(p)],
    ];
    for (const [what, logOf] of rows) {
      assert.deepEqual(marks(logOf(pages.a)), ['a', 'a'], `${what}: page a`);
      assert.deepEqual(marks(logOf(pages.b)), ['b'], `${what}: page b`);
    }
    assert.deepEqual(servers.content.requestsOf(pages.b).map((r) => r.url), ['/blank.html', '/blank.html?from=b']);
    assert.equal(servers.game.requestsOf(pages.b)[0].headers.authorization, 'Bearer b', 'the headers as the server got them');
  } finally {
    await pages.a.close();
    await pages.b.close();
  }
});

test('a request held by the server until its page has closed stays out of the next page\'s logs', async () => {
  media.server.setRoutes({ '/held': { body: 'late', type: 'text/plain', hold: true } });
  const first = await media.open();
  let next;
  try {
    // Sent and left waiting: the page closes with it still on its way.
    await first.page.evaluate((origin) => { window.__held = fetch(origin + '/held?from=first'); }, media.server.origin);
    await waitFor(() => first.serverPaths('/held').length === 1, { what: 'the held request at the server', timeout: 30000, interval: 20 });
    await first.close();
    await media.server.release('/held');

    next = await media.open();
    await next.page.evaluate(async (origin) => {
      await window._tesmorSFX.loaded();
      await fetch(origin + '/unrouted?from=next');
    }, media.server.origin);
    const nextPaths = [...next.contentPaths(), ...next.serverPaths()];
    assert.ok(nextPaths.includes('/tesmor.html'), nextPaths.slice(0, 5).join(' '));
    assert.deepEqual(nextPaths.filter((u) => u.includes('from=')), ['/unrouted?from=next']);
    assert.deepEqual(first.serverPaths('/held'), ['/held?from=first']);
  } finally {
    await first.close();
    await next?.close();
  }
});
