// Display mode and window size as the player meets them: the saved mode and size at start-up,
// the 16:10 rule while resizing, the page switching modes, and window.close() quitting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeHome, waitForWindow, netWmState, geometry, sh, waitFor } from './support.mjs';

const clientSize = async (id) => {
  const g = await geometry(id);
  return `${g.width}x${g.height}`;
};

test('a saved windowed mode and size open a windowed window of that size', async (t) => {
  const home = makeHome();
  home.write('display-mode.json', '{"mode":"windowed"}');
  home.write('window-size.json', '{"w":1500,"h":937}');
  const app = launch({ home, env: { TESMOR_TITLE: 'TESMOR saved' } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR saved');
  // 1500 / 1.6 rounds to 938, within the 1-pixel tolerance: no correction.
  await waitFor(async () => ['1500x937', '1500x938'].includes(await clientSize(id)), { what: '1500 x 937' });
  assert.ok(!(await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'));
});

test('resizing to 1600 x 1003 ends at 1600 x 1000 and saves that', async (t) => {
  const home = makeHome();
  home.write('display-mode.json', '{"mode":"windowed"}');
  const app = launch({ home, env: { TESMOR_TITLE: 'TESMOR resize' } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR resize');
  await waitFor(async () => (await clientSize(id)) === '1280x800', { what: 'the default size' });
  await sh('xdotool', ['windowsize', id, '1600', '1003']);
  await waitFor(async () => (await clientSize(id)) === '1600x1000', { what: 'the 16:10 correction' });
  await waitFor(() => home.read('window-size.json') === '{"w":1600,"h":1000}', { what: 'the saved size' });
});

test('the page switches to windowed: saved, applied and announced', async (t) => {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR switch' } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR switch');
  await app.ready();
  await waitFor(async () => (await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'fullscreen' });
  await app.eval('window.__heard = []; tesmorDesktop.onFullScreenChanged(v => window.__heard.push(v))');
  assert.equal(await app.eval('tesmorDesktop.getDisplayMode()'), 'fullscreen');
  assert.equal(await app.eval('tesmorDesktop.setDisplayMode("windowed")'), 'windowed');
  assert.equal(home.read('display-mode.json'), '{"mode":"windowed"}');
  await waitFor(async () => !(await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'windowed' });
  assert.deepEqual(await waitFor(() => app.eval('window.__heard.length ? window.__heard : null')), [false]);
  assert.equal(await app.eval('tesmorDesktop.isFullScreen()'), false);

  // Applying without saving leaves the file as it is.
  assert.equal(await app.eval('tesmorDesktop.applyDisplayMode("WINDOWED")'), 'fullscreen');
  await waitFor(async () => (await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'fullscreen again' });
  assert.equal(home.read('display-mode.json'), '{"mode":"windowed"}');
  assert.equal(await app.eval('tesmorDesktop.bootDisplayMode()'), 'windowed');
  // A mode that is not a string is refused and changes nothing.
  const refused = await app.eval('tesmorDesktop.setDisplayMode(7).then(() => "resolved", e => "rejected: " + e)');
  assert.match(refused, /^rejected: .*mode/);
  assert.equal(home.read('display-mode.json'), '{"mode":"windowed"}');
});

test('window.close() from the page ends the program with status 0', async (t) => {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR close' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  app.eval('window.close()').catch(() => {});
  assert.equal(await app.exited, 0);
});
