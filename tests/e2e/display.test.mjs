// Display mode and window size as the player meets them: the saved mode and size at start-up,
// the 16:10 rule while resizing (at scale 1 and 2, through the window manager), leaving
// maximized and fullscreen, the page switching modes, a size fitted to the screen with its frame
// (and kept out of the file), and window.close() quitting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeHome, waitForWindow, netWmState, geometry, frameExtents, workArea, sh, waitFor } from './support.mjs';

const clientSize = async (id) => {
  const g = await geometry(id);
  return `${g.width}x${g.height}`;
};

// Waits until `read` gives `want` and then keeps giving it for `quietMs`: the window and the
// file have settled there, not merely passed through. Where the window's size and the saved
// size are both awaited, one reading of both (`sizeAndSaved`) settles them in one quiet period.
async function settles(read, want, what, { quietMs = 800, timeout = 60000 } = {}) {
  const end = Date.now() + timeout;
  let since = null;
  let last;
  while (Date.now() < end) {
    last = await read();
    if (last === want) {
      since ??= Date.now();
      if (Date.now() - since >= quietMs) return;
    } else {
      since = null;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${what}: wanted ${want}, last ${last}`);
}

// The window's size and the saved size in one reading: "<size> <file>".
const sizeAndSaved = (id, saveds) => async () => `${await clientSize(id)} ${saveds()}`;

let launches = 0;
// The program started windowed with a saved size (or none), at a device scale.
async function startWindowed(t, { scale = 1, saved = null, harness = false } = {}) {
  const home = makeHome();
  home.write('display-mode.json', '{"mode":"windowed"}');
  if (saved) home.write('window-size.json', JSON.stringify({ w: saved[0], h: saved[1] }));
  const title = `TESMOR display ${++launches}`;
  const app = launch({ home, harness, env: { TESMOR_TITLE: title, GDK_SCALE: String(scale) } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow(title);
  const saveds = () => home.read('window-size.json');
  return { app, home, id, saveds };
}

const wmState = async (id) => (await netWmState(id)).filter((s) => /FULLSCREEN|MAXIMIZED/.test(s)).sort().join(',');

// Sizes in X (physical) pixels, as xdotool sets them and xwininfo reads them; saved sizes in
// logical pixels. `start` is the size the window opens at and what is then in the file.
const resizeCases = [
  { name: 'a correction to the size the program asked for itself lands', saved: [1600, 1000],
    start: ['1600x1000', '{"w":1600,"h":1000}'],
    drags: [[1600, 1003, '1600x1000', '{"w":1600,"h":1000}'], [1600, 1050, '1600x1000', '{"w":1600,"h":1000}'],
      [1700, 1000, '1700x1063', '{"w":1700,"h":1063}'], [1600, 1003, '1600x1000', '{"w":1600,"h":1000}']] },
  { name: 'the default size, then a drag off the ratio', saved: null,
    start: ['1280x800', '{"w":1280,"h":800}'],
    drags: [[1600, 1003, '1600x1000', '{"w":1600,"h":1000}'], [1601, 1000, '1601x1000', '{"w":1601,"h":1001}']] },
  { name: 'a saved size off the ratio is corrected from the first size on', saved: [1500, 700],
    start: ['1500x938', '{"w":1500,"h":938}'], drags: [] },
  // 1500 / 1.6 = 937.5 rounds to 938: one pixel off is kept as it is, and the target is saved.
  { name: 'a saved size one pixel off the ratio is kept exactly', saved: [1500, 937],
    start: ['1500x937', '{"w":1500,"h":938}'], drags: [] },
  // The 960 x 540 logical screen fits the window only at its minimum, 1024 x 640 logical: a size
  // the program fitted, so the file keeps the player's size until the first drag.
  { name: 'scale 2: a correction to the size asked for at start-up lands', scale: 2, saved: [1280, 800],
    start: ['2048x1280', '{"w":1280,"h":800}'],
    drags: [[2560, 1603, '2560x1600', '{"w":1280,"h":800}'], [2560, 1650, '2560x1600', '{"w":1280,"h":800}'],
      [2700, 1603, '2700x1688', '{"w":1350,"h":844}'], [2560, 1603, '2560x1600', '{"w":1280,"h":800}']] },
];

for (const c of resizeCases) {
  test(`16:10 under the window manager: ${c.name}`, async (t) => {
    const { id, saveds } = await startWindowed(t, { scale: c.scale ?? 1, saved: c.saved });
    await settles(sizeAndSaved(id, saveds), `${c.start[0]} ${c.start[1]}`, 'the first size and saved size');
    for (const [w, h, size, file] of c.drags) {
      await sh('xdotool', ['windowsize', id, String(w), String(h)]);
      await settles(sizeAndSaved(id, saveds), `${size} ${file}`, `the size and the size saved after ${w} x ${h}`);
    }
    assert.equal(await wmState(id), '');
  });
}

test('16:10 under the window manager: a drag with the mouse ends on the ratio', async (t) => {
  const { id, saveds } = await startWindowed(t, { saved: [1280, 800] });
  await settles(() => clientSize(id), '1280x800', 'the first size');
  const g = await geometry(id);
  // Openbox resizes with Alt and the right button, from the edge nearest the pointer; the
  // window manager keeps the dragged size while the button is down.
  const x = g.x + Math.round(g.width / 2);
  await sh('xdotool', ['mousemove', String(x), String(g.y + g.height - 20), 'keydown', 'alt', 'mousedown', '3',
    'mousemove', String(x), String(g.y + g.height + 30), 'mousemove', String(x), String(g.y + g.height + 60),
    'mouseup', '3', 'keyup', 'alt']);
  await settles(sizeAndSaved(id, saveds), '1280x800 {"w":1280,"h":800}', 'the size and the saved size after the drag');
});

// Leaving maximized or fullscreen: the sizes on the way are the window manager's, and the file
// keeps the last windowed size. `via` is how the window leaves the state again.
const stateCases = [
  { state: 'maximized_vert,maximized_horz', via: 'applyDisplayMode', scale: 1 },
  { state: 'maximized_vert,maximized_horz', via: 'window manager', scale: 1 },
  { state: 'fullscreen', via: 'applyDisplayMode', scale: 1 },
  { state: 'fullscreen', via: 'window manager', scale: 1 },
  { state: 'maximized_vert,maximized_horz', via: 'applyDisplayMode', scale: 2 },
];

for (const c of stateCases) {
  test(`leaving ${c.state} through the ${c.via} at scale ${c.scale} keeps the windowed size`, async (t) => {
    const saved = c.scale === 1 ? [1600, 1000] : [1024, 640];
    const size = `${saved[0] * c.scale}x${saved[1] * c.scale}`;
    const file = JSON.stringify({ w: saved[0], h: saved[1] });
    const { app, id, saveds } = await startWindowed(t, { scale: c.scale, saved, harness: true });
    await settles(() => clientSize(id), size, 'the first size');
    if (c.via === 'applyDisplayMode') await app.ready();
    for (let round = 1; round <= 3; round++) {
      await sh('wmctrl', ['-i', '-r', id, '-b', `add,${c.state}`]);
      await waitFor(async () => (await wmState(id)) !== '', { what: `${c.state}, round ${round}` });
      await settles(saveds, file, `the file while ${c.state}, round ${round}`, { quietMs: 400 });
      if (c.via === 'applyDisplayMode') {
        assert.equal(await app.eval('tesmorDesktop.applyDisplayMode("windowed")'), 'windowed');
      } else {
        await sh('wmctrl', ['-i', '-r', id, '-b', `remove,${c.state}`]);
      }
      await settles(async () => `${await wmState(id)}|${await sizeAndSaved(id, saveds)()}`, `|${size} ${file}`,
        `windowed again and the file, round ${round}`);
    }
  });
}

// A saved size far beyond the screen: the window gets the widest 16:10 size whose frame fits the
// work area (the whole 1920 x 1080 test screen), and the file keeps the saved size, which is the
// player's choice, not the fit.
const huge = [100000, 62500];
const hugeFile = JSON.stringify({ w: huge[0], h: huge[1] });

// The client size the fit gives in the work area with the window's frame, and checks that the
// frame lies inside the work area.
async function fitsWithItsFrame(id) {
  const frame = await waitFor(() => frameExtents(id), { what: 'the frame extents' });
  const area = await workArea();
  const roomH = area.height - frame.top - frame.bottom;
  const width = Math.min(area.width - frame.left - frame.right, Math.floor(roomH * 1.6));
  const size = `${width}x${Math.round(width / 1.6)}`;
  await settles(() => clientSize(id), size, 'the fitted size');
  const g = await geometry(id);
  const outer = { left: g.x - frame.left, top: g.y - frame.top, right: g.x + g.width + frame.right, bottom: g.y + g.height + frame.bottom };
  assert.ok(outer.left >= area.x && outer.top >= area.y && outer.right <= area.x + area.width &&
    outer.bottom <= area.y + area.height, `frame ${JSON.stringify(outer)} in the work area ${JSON.stringify(area)}`);
}

test('a saved size beyond the screen opens windowed with its frame within the work area', async (t) => {
  const { app, id, saveds } = await startWindowed(t, { saved: huge });
  await fitsWithItsFrame(id);
  await settles(saveds, hugeFile, 'the saved size');
  assert.equal(await wmState(id), '');
  assert.doesNotMatch(app.stderr, /32767|Gdk-WARNING|Gtk-WARNING/);
  // The player's own resize is theirs to keep.
  await sh('xdotool', ['windowsize', id, '1600', '1000']);
  await settles(saveds, '{"w":1600,"h":1000}', 'the size after the player resized');
});

test('a saved size beyond the screen is fitted when the page switches to windowed', async (t) => {
  const home = makeHome();
  home.write('window-size.json', hugeFile);
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR huge' } });
  t.after(async () => { await app.stop(); home.remove(); });
  const [id] = await waitForWindow('TESMOR huge');
  await app.ready();
  await waitFor(async () => (await netWmState(id)).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'fullscreen' });
  assert.equal(await app.eval('tesmorDesktop.setDisplayMode("windowed")'), 'windowed');
  await waitFor(async () => (await wmState(id)) === '', { what: 'windowed' });
  await fitsWithItsFrame(id);
  await settles(() => home.read('window-size.json'), hugeFile, 'the saved size');
  assert.doesNotMatch(app.stderr, /32767|Gdk-WARNING|Gtk-WARNING/);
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
