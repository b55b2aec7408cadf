// The in-page update client (tesmor_modules/updater.js) on the real game page, reached through
// the real desktop bridge script over a fake of the framework's script bridge, with Playwright's
// clock driving the timers: the boot decision within 1.5 s, the update screen (version line,
// progress, stall guard, its time limits, failure pause, install after "INSTALLING…" was drawn),
// the background path with its wait for a running
// game and its restart pill, buffered and pulled statuses, missing partners and elements, the
// boot continuation called exactly once on every path, the offered version found in notes of any
// size, and a failure known only from the pulled status shown in the version line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServers, openPage, readContent } from './support.mjs';
import { recordFrames } from '../support/frame-recorder.mjs';

const MiB = 1048576;
const BAKED = 'v0.0993648-live';
const LONG = 310000; // past every timer of the client: stall guard, time limits, pauses, polls
const FRAMES = 100; // enough of the clock for the two frames the install waits for

function status(state, extra = {}) {
  return { state, version: '', currentVersion: '', notes: '', downloaded: 0, total: 0, error: '', ...extra };
}
const OFFER = { version: '0.15.10609', currentVersion: '0.15.10608', notes: 'TESMOR v0.0993634' };
const AVAILABLE = status('available', OFFER);
const downloading = (downloaded, total) => status('downloading', { ...OFFER, downloaded, total });
const READY = status('ready', OFFER);
const FAILED = status('failed', { ...OFFER, error: 'signature mismatch' });

let browser;
let servers;
let gamePageSource;

useBrowserAndServers(async (b, s) => {
  browser = b;
  servers = s;
  gamePageSource = await readContent('tesmor.html');
});

function countBoots() {
  window.__boots = 0;
  addEventListener('boot-intro-done', () => { window.__boots++; });
}

// Loads the game page at the paused clock. `pull` is the update_status response; `native: null`
// leaves out the framework bridge (and so the desktop bridge); `edit` changes the served page.
async function boot({ pull = { value: status('checking') }, responses = {}, native, baked = BAKED, edit, initScripts = [] } = {}) {
  let html = baked === null ? gamePageSource : gamePageSource.split('@BUILD_VERSION@').join(baked);
  if (edit) html = edit(html);
  servers.content.override('/tesmor.html', html);
  const nativeCfg = native === null ? null : { responses: { update_status: pull, ...responses }, ...(native || {}) };
  const p = await openPage(browser, { native: nativeCfg, clock: true, initScripts: [{ fn: countBoots }, ...initScripts] });
  await p.page.goto(servers.content.origin + '/tesmor.html');
  const page = p.page;
  return {
    ...p,
    snap: () => page.evaluate(() => {
      const el = (id) => document.getElementById(id);
      const fake = window.__fake;
      return {
        mode: TesmorUpdater._state().mode,
        boots: window.__boots,
        shown: !!el('updateOverlay') && el('updateOverlay').classList.contains('show'),
        versions: el('updVersions') ? el('updVersions').textContent : null,
        detail: el('updDetail') ? el('updDetail').textContent : null,
        pct: el('updBar') ? el('updBar').style.getPropertyValue('--upd-bar-pct') : null,
        indeterminate: !!el('updBar') && el('updBar').classList.contains('indeterminate'),
        intro: el('bootIntroOverlay').style.display,
        pill: !!el('updRestart') && el('updRestart').classList.contains('show'),
        pillTitle: el('updRestart') ? el('updRestart').title : null,
        button: el('updRestartBtn') ? el('updRestartBtn').textContent : null,
        downloads: fake && fake.count ? fake.count('update_download') : window.__downloads || 0,
        installs: fake && fake.count ? fake.count('update_install') : 0,
      };
    }),
    push: (s) => page.evaluate((s) => __fake.emit('update-status', s), s),
    run: (ms) => page.clock.runFor(ms),
    flags: (f) => page.evaluate((f) => TesmorState._setFlags(f), f),
    settlePull: (outcome) => page.evaluate((o) => __fake.settle('update_status', o), outcome),
  };
}

function pick(snap, keys) {
  return Object.fromEntries(keys.map((k) => [k, snap[k]]));
}

async function noErrors(p) {
  assert.deepEqual(p.errors, [], 'page errors');
  assert.deepEqual(p.consoleErrors, [], 'console errors');
}

test('no desktop bridge: the boot proceeds at once and nothing else happens', async () => {
  const shapes = [
    ['no framework bridge', {}],
    ['bridge without updateStatus', { initScripts: [{ fn: () => { window.tesmorDesktop = { updateDownload() { window.__downloads = 1; } }; } }] }],
    ['updateStatus not a function', { initScripts: [{ fn: () => { window.tesmorDesktop = { updateStatus: 'no' }; } }] }],
  ];
  for (const [name, extra] of shapes) {
    const p = await boot({ native: null, ...extra });
    try {
      const expected = { mode: 'done', boots: 1, shown: false, pill: false, downloads: 0 };
      const keys = Object.keys(expected);
      assert.deepEqual(pick(await p.snap(), keys), expected, name);
      await p.run(LONG);
      assert.deepEqual(pick(await p.snap(), keys), expected, `${name}, later`);
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

test('"available" within 1.5 s: update screen, PREPARING…, one download, no intro', async () => {
  const ways = [
    ['pull answers at once', { pull: { value: AVAILABLE } }, async () => {}],
    ['pull answers at 1.4 s', { pull: { pending: true } }, async (p) => { await p.run(1400); await p.settlePull({ value: AVAILABLE }); }],
    ['pushed at 1.0 s after "checking"', {}, async (p) => { await p.run(1000); await p.push(AVAILABLE); }],
    ['pushed at 1499 ms', {}, async (p) => { await p.run(1499); await p.push(AVAILABLE); }],
  ];
  for (const [name, opts, act] of ways) {
    const p = await boot(opts);
    try {
      await act(p);
      const expected = {
        mode: 'takeover', boots: 0, shown: true, versions: 'v0.0993648  →  v0.0993634', detail: 'PREPARING…',
        intro: 'none', pill: false, downloads: 1, installs: 0,
      };
      const keys = Object.keys(expected);
      assert.deepEqual(pick(await p.snap(), keys), expected, name);
      // The decide timer is gone: the boot does not go on behind the screen.
      await p.run(2000);
      await p.push(AVAILABLE);
      assert.deepEqual(pick(await p.snap(), keys), expected, `${name}, after 1.5 s`);
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

test('takeover that succeeds: download, install once, and the boot never proceeds', async () => {
  const p = await boot({ pull: { value: AVAILABLE } });
  try {
    await p.push(downloading(MiB, 4 * MiB));
    await p.run(300);
    await p.push(downloading(4 * MiB, 4 * MiB));
    await p.push(READY);
    await p.run(FRAMES);
    let s = await p.snap();
    assert.deepEqual(pick(s, ['detail', 'pct', 'indeterminate', 'installs', 'downloads', 'shown']),
      { detail: 'INSTALLING…', pct: '100', indeterminate: false, installs: 1, downloads: 1, shown: true });
    await p.push(READY);
    await p.run(LONG);
    s = await p.snap();
    assert.deepEqual(pick(s, ['installs', 'boots', 'shown', 'mode', 'pill']), { installs: 1, boots: 0, shown: true, mode: 'takeover', pill: false });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('"checking" then "available" at 1.6 s: boot at 1.5 s, download waits for the running game', async () => {
  const p = await boot();
  try {
    await p.run(1499);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots']), { mode: 'boot', boots: 0 });
    await p.run(1);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots']), { mode: 'background', boots: 1 });

    await p.flags({ isBotGame: true });
    await p.run(100);
    await p.push(AVAILABLE); // at 1.6 s
    assert.deepEqual(pick(await p.snap(), ['downloads', 'shown']), { downloads: 0, shown: false });
    await p.run(4999);
    assert.equal((await p.snap()).downloads, 0);
    await p.run(1); // first look, 5 s later: still playing
    assert.equal((await p.snap()).downloads, 0);
    await p.flags({ gameOver: true });
    await p.run(4999);
    assert.equal((await p.snap()).downloads, 0, 'waits for the next look');
    await p.run(1);
    assert.equal((await p.snap()).downloads, 1, 'downloads at the look after the game ended');
    await p.push(AVAILABLE);
    await p.run(30000);
    const s = await p.snap();
    assert.deepEqual(pick(s, ['downloads', 'shown', 'boots', 'pill', 'intro']), { downloads: 1, shown: false, boots: 1, pill: false, intro: '' });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('background path: which flags count as a game in progress', async () => {
  const cases = [
    [{}, 1],
    [{ isMultiplayer: true }, 0],
    [{ isBotGame: true }, 0],
    [{ isLocalGame: true }, 0],
    [{ isSpectator: true }, 0],
    [{ isMultiplayer: true, gameOver: true }, 1],
    [{ gameOver: true }, 1],
  ];
  for (const [flags, downloads] of cases) {
    const p = await boot();
    try {
      await p.run(1500);
      await p.flags(flags);
      await p.push(AVAILABLE);
      assert.equal((await p.snap()).downloads, downloads, JSON.stringify(flags));
    } finally {
      await p.close();
    }
  }
});

test('background path without TesmorState: no game is in progress', async () => {
  const p = await boot({ edit: (h) => h.replace(/<script src="tesmor_modules\/state\.js[^"]*"><\/script>/, '') });
  try {
    assert.equal(await p.page.evaluate(() => typeof window.TesmorState), 'undefined');
    await p.run(1500);
    await p.push(AVAILABLE);
    assert.deepEqual(pick(await p.snap(), ['downloads', 'boots', 'mode']), { downloads: 1, boots: 1, mode: 'background' });
  } finally {
    await p.close();
  }
});

test('background path: "ready" shows the restart pill, which installs once', async () => {
  const p = await boot();
  try {
    await p.run(1500);
    await p.push(AVAILABLE);
    await p.push(downloading(MiB, 2 * MiB));
    assert.deepEqual(pick(await p.snap(), ['pill', 'shown', 'detail']), { pill: false, shown: false, detail: 'PREPARING…' });
    await p.push(READY);
    let s = await p.snap();
    assert.deepEqual(pick(s, ['pill', 'pillTitle', 'button', 'shown', 'installs']), {
      pill: true, pillTitle: 'TESMOR v0.0993634 is ready to install', button: 'UPDATE READY — RESTART', shown: false, installs: 0,
    });
    const box = await p.page.locator('#updRestartBtn').boundingBox();
    assert.ok(box && box.width > 0, 'the pill is visible');
    await p.page.click('#updRestartBtn');
    await p.run(FRAMES);
    s = await p.snap();
    assert.deepEqual(pick(s, ['button', 'installs']), { button: 'INSTALLING…', installs: 1 });
    // The install failed (the shell reports "failed"): the button keeps its text, clicks do nothing.
    await p.push(FAILED);
    await p.page.click('#updRestartBtn');
    await p.push(READY);
    await p.page.click('#updRestartBtn');
    s = await p.snap();
    assert.deepEqual(pick(s, ['button', 'installs', 'boots', 'pill']), { button: 'INSTALLING…', installs: 1, boots: 1, pill: true });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('a status pushed before the module loaded is decided on at once', async () => {
  const pushEarly = (s) => ({ fn: (st) => window.__fake.emit('update-status', st), arg: s });
  const cases = [
    ['available', AVAILABLE, { mode: 'takeover', boots: 0, shown: true, downloads: 1, detail: 'PREPARING…' }],
    ['none', status('none'), { mode: 'done', boots: 1, shown: false, downloads: 0, detail: 'PREPARING…' }],
    ['ready', READY, { mode: 'done', boots: 1, shown: false, downloads: 0, detail: 'PREPARING…' }],
  ];
  for (const [name, early, expected] of cases) {
    const p = await boot({ pull: { pending: true }, initScripts: [pushEarly(early)] });
    try {
      const keys = Object.keys(expected);
      assert.deepEqual(pick(await p.snap(), keys), expected, name);
      assert.deepEqual(await p.page.evaluate(() => TesmorUpdater._state().status.state), early.state, name);
      // Even the takeover, left without progress, ends with one boot (the stall guard).
      await p.run(LONG);
      assert.equal((await p.snap()).boots, 1, `${name}: boots once in the end`);
    } finally {
      await p.close();
    }
  }
});

test('a buffered "checking" keeps the boot waiting until the decide timer', async () => {
  const p = await boot({ pull: { pending: true }, initScripts: [{ fn: (s) => window.__fake.emit('update-status', s), arg: status('checking') }] });
  try {
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots']), { mode: 'boot', boots: 0 });
    await p.run(1500);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots']), { mode: 'background', boots: 1 });
  } finally {
    await p.close();
  }
});

test('the decide timer picks up a buffered status when the bridge cannot register listeners', async () => {
  const handmade = () => {
    window.__downloads = 0;
    window.tesmorDesktop = {
      updateStatus: () => new Promise(() => {}),
      updateDownload: () => { window.__downloads++; return Promise.reject(new Error('ignored')); },
    };
  };
  const p = await boot({ native: null, initScripts: [{ fn: handmade }] });
  try {
    await p.run(1000);
    await p.page.evaluate((s) => { window.__tesmorUpdateStatus = s; }, AVAILABLE);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots', 'downloads']), { mode: 'boot', boots: 0, downloads: 0 });
    await p.run(500);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots', 'downloads', 'shown']), { mode: 'background', boots: 1, downloads: 1, shown: false });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('progress on the update screen: MB, percentage and bar', async () => {
  const rows = [
    // [downloaded, total, detail, --upd-bar-pct, indeterminate]
    [3355443, 10485760, '3.2 / 10.0 MB  ·  32%', '32.0', false],
    [0, 10485760, '0.0 / 10.0 MB  ·  0%', '0.0', false],
    [524288, 3 * MiB, '0.5 / 3.0 MB  ·  17%', '16.7', false],
    [10485760, 10485760, '10.0 / 10.0 MB  ·  100%', '100.0', false],
    [2 * 10485760, 10485760, '20.0 / 10.0 MB  ·  100%', '100.0', false],
    [5 * MiB + 1, 0, 'DOWNLOADING 5.0 MB…', '100', true],
    [0, 0, 'DOWNLOADING 0.0 MB…', '100', true],
    [7 * MiB, 14 * MiB, '7.0 / 14.0 MB  ·  50%', '50.0', false],
  ];
  const p = await boot({ pull: { value: AVAILABLE } });
  try {
    for (const [downloaded, total, detail, pct, indeterminate] of rows) {
      await p.push(downloading(downloaded, total));
      const s = await p.snap();
      assert.deepEqual(pick(s, ['detail', 'pct', 'indeterminate', 'shown']), { detail, pct, indeterminate, shown: true }, `${downloaded} of ${total}`);
    }
    assert.equal((await p.snap()).downloads, 1);
    await noErrors(p);
  } finally {
    await p.close();
  }
});

// The stall guard's tests download near the end of the package, so that its rate never says it
// cannot finish soon.
test('stall guard: 60 s of identical byte counts hide the screen; the later "ready" shows the pill', async () => {
  const p = await boot({ pull: { value: AVAILABLE } });
  try {
    await p.push(downloading(9000, 10000));
    for (let i = 0; i < 5; i++) {
      await p.run(10000);
      await p.push(downloading(9000, 10000)); // repeated progress is no sign of life
    }
    await p.run(9999);
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'mode']), { shown: true, boots: 0, mode: 'takeover' });
    await p.run(1);
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'mode']), { shown: false, boots: 1, mode: 'background' });
    await p.push(downloading(9500, 10000));
    await p.push(READY);
    const s = await p.snap();
    assert.deepEqual(pick(s, ['pill', 'shown', 'downloads', 'installs', 'boots']), { pill: true, shown: false, downloads: 1, installs: 0, boots: 1 });
    await p.push(AVAILABLE);
    await p.run(LONG);
    assert.deepEqual(pick(await p.snap(), ['downloads', 'boots']), { downloads: 1, boots: 1 }, 'no second download');
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('stall guard: a new byte count re-arms it; without any progress it fires 60 s after takeover', async () => {
  const p = await boot({ pull: { value: AVAILABLE } });
  try {
    await p.push(downloading(9000, 10000));
    await p.run(50000);
    await p.push(downloading(9500, 10000));
    await p.run(59999);
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots']), { shown: true, boots: 0 });
    await p.run(1);
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots']), { shown: false, boots: 1 });
  } finally {
    await p.close();
  }
  const q = await boot({ pull: { value: AVAILABLE } });
  try {
    await q.run(59999);
    assert.deepEqual(pick(await q.snap(), ['shown', 'boots']), { shown: true, boots: 0 });
    await q.run(1);
    assert.deepEqual(pick(await q.snap(), ['shown', 'boots', 'mode']), { shown: false, boots: 1, mode: 'background' });
    await q.run(LONG);
    assert.equal((await q.snap()).boots, 1);
  } finally {
    await q.close();
  }
});

test('the update screen gives way to a download that cannot finish within 3 minutes, and after 5 in any case', async () => {
  const PACKAGE = 40000000;
  const rows = [
    // [name, bytes per second, whether the shell knows the total, the second the screen gives way
    // (null: it stays up until "ready")]
    ['1,100 B/s of 40 MB', 1100, true, 15],
    ['5 MB/s of 40 MB', 5000000, true, null],
    ['2 minutes for 40 MB', PACKAGE / 120, true, null],
    ['1,100 B/s without a total', 1100, false, 300],
    ['5 MB/s without a total', 5000000, false, null],
  ];
  for (const [name, rate, knowsTotal, givesWayAt] of rows) {
    const total = knowsTotal ? PACKAGE : 0;
    const p = await boot({ pull: { value: AVAILABLE } });
    try {
      // A new byte count every second, as the shell reports a download that keeps going, until
      // the package is complete or the screen has given way.
      let second = 0;
      let got = 0;
      let s;
      do {
        await p.run(1000);
        second++;
        got = Math.floor(rate * second);
        if (got >= PACKAGE) break;
        await p.push(downloading(got, total));
        s = await p.snap();
      } while (s.shown && second < 400);
      if (givesWayAt === null) {
        assert.deepEqual(pick(s, ['shown', 'boots', 'mode']), { shown: true, boots: 0, mode: 'takeover' }, `${name}: stays up`);
        await p.push(READY);
        await p.run(FRAMES);
        await p.run(LONG);
        assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'mode', 'installs', 'pill']),
          { shown: true, boots: 0, mode: 'takeover', installs: 1, pill: false }, `${name}: installs`);
      } else {
        assert.equal(second, givesWayAt, `${name}: the second it gives way`);
        assert.deepEqual(pick(s, ['shown', 'boots', 'mode']), { shown: false, boots: 1, mode: 'background' }, name);
        // As after the stall guard: the running download goes on, and its "ready" shows the pill.
        await p.push(downloading(got + 1000, total));
        await p.push(READY);
        await p.run(LONG);
        assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'pill', 'downloads', 'installs']),
          { shown: false, boots: 1, pill: true, downloads: 1, installs: 0 }, `${name}: the pill`);
      }
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

test('"INSTALLING…" is drawn before the install is asked for, on the update screen and from the pill', async () => {
  const ways = [
    ['update screen', 'detail', 'takeover', { pull: { value: AVAILABLE } }, async (p) => { await p.push(READY); }],
    ['restart pill', 'button', 'background', {}, async (p) => {
      await p.run(1500);
      await p.push(AVAILABLE);
      await p.push(READY);
      await p.page.click('#updRestartBtn');
    }],
  ];
  for (const [name, key, mode, opts, act] of ways) {
    const p = await boot({ ...opts, initScripts: [{ fn: recordFrames }] });
    try {
      await act(p);
      assert.deepEqual(pick(await p.snap(), [key, 'installs']), { [key]: 'INSTALLING…', installs: 0 }, `${name}: not in the same task`);
      await p.run(FRAMES);
      assert.equal((await p.snap()).installs, 1, name);
      const seen = await p.page.evaluate(() => window.__atInstall);
      // A frame began after the one that showed the text, before the install: that one was drawn.
      assert.deepEqual(seen.frames.slice(-2).map((f) => f[key]), ['INSTALLING…', 'INSTALLING…'], `${name}: ${JSON.stringify(seen.frames)}`);
      assert.equal(seen.mode, mode, name);
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

test('a page that gets no animation frames still installs, 5 s after "ready"', async () => {
  const noFrames = () => { window.requestAnimationFrame = () => 0; };
  const p = await boot({ pull: { value: AVAILABLE }, initScripts: [{ fn: noFrames }] });
  try {
    await p.push(READY);
    await p.run(4999);
    assert.deepEqual(pick(await p.snap(), ['detail', 'installs']), { detail: 'INSTALLING…', installs: 0 });
    await p.run(1);
    assert.equal((await p.snap()).installs, 1);
    await p.run(LONG);
    assert.deepEqual(pick(await p.snap(), ['installs', 'boots']), { installs: 1, boots: 0 });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('"failed" on the update screen: the failure text for 1.2 s, then the normal boot', async () => {
  const ways = [
    ['download failed', [downloading(MiB, 2 * MiB), FAILED]],
    ['install failed', [downloading(2 * MiB, 2 * MiB), READY, FAILED]],
    ['failed twice', [FAILED, FAILED]],
  ];
  for (const [name, statuses] of ways) {
    const p = await boot({ pull: { value: AVAILABLE } });
    try {
      for (const s of statuses) await p.push(s);
      assert.deepEqual(pick(await p.snap(), ['detail', 'shown', 'boots']), { detail: 'UPDATE FAILED — CONTINUING…', shown: true, boots: 0 }, name);
      await p.run(1199);
      assert.deepEqual(pick(await p.snap(), ['shown', 'boots']), { shown: true, boots: 0 }, name);
      await p.run(1);
      assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'mode']), { shown: false, boots: 1, mode: 'done' }, name);
      const installs = (await p.snap()).installs;
      await p.push(READY);
      await p.run(LONG);
      assert.deepEqual(pick(await p.snap(), ['pill', 'installs', 'boots', 'shown']), { pill: false, installs, boots: 1, shown: false }, name);
    } finally {
      await p.close();
    }
  }
});

test('a failure just before the stall guard would fire still gets its full pause', async () => {
  const p = await boot({ pull: { value: AVAILABLE } });
  try {
    await p.push(downloading(1000, 10000));
    await p.run(59500);
    await p.push(FAILED);
    await p.run(1000); // past the 60 s mark
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'detail']), { shown: true, boots: 0, detail: 'UPDATE FAILED — CONTINUING…' });
    await p.run(200);
    assert.deepEqual(pick(await p.snap(), ['shown', 'boots', 'mode']), { shown: false, boots: 1, mode: 'done' });
  } finally {
    await p.close();
  }
});

test('a page reloaded while the shell is downloading or ready boots normally and shows no pill', async () => {
  for (const state of ['downloading', 'ready', 'none', 'failed']) {
    const p = await boot({ pull: { value: status(state, { ...OFFER, downloaded: 10, total: 100 }) } });
    try {
      const expected = { mode: 'done', boots: 1, shown: false, pill: false, downloads: 0, installs: 0 };
      const keys = Object.keys(expected);
      assert.deepEqual(pick(await p.snap(), keys), expected, state);
      await p.push(READY);
      await p.push(AVAILABLE);
      await p.run(LONG);
      assert.deepEqual(pick(await p.snap(), keys), expected, `${state}, later`);
    } finally {
      await p.close();
    }
  }
});

test('the version line: page version first, the notes\' version first, "?" when none is offered', async () => {
  const cases = [
    // [baked page version (null: unbaked), status fields, version line]
    [BAKED, OFFER, 'v0.0993648  →  v0.0993634'],
    [null, { currentVersion: '0.15.10608-dev', notes: 'no version here', version: '' }, 'v0.15.10608  →  ?'],
    [null, { currentVersion: '', notes: '', version: '' }, '?'],
    [null, { currentVersion: '', notes: '', version: '1.2.3-local' }, 'v1.2.3'],
    ['0.99.1', { notes: 'Release 2.0.1-beta.3 is out', version: '9.9.9' }, 'v0.99.1  →  v2.0.1-beta.3'],
    ['v2.0-dev', { notes: 'v1.2 then v3.4' }, 'v2.0  →  v1.2'],
    ['v1.0', { notes: 'TESMOR v0.0993634-live' }, 'v1.0  →  v0.0993634'],
    ['v1.0', { notes: 'build 42 only', version: 'v7.1' }, 'v1.0  →  v7.1'],
    ['', { currentVersion: '3.4.5', notes: 'x', version: '' }, 'v3.4.5  →  ?'],
  ];
  for (const [baked, fields, line] of cases) {
    const p = await boot({ baked, pull: { value: status('available', fields) } });
    try {
      assert.equal((await p.snap()).versions, line, `${baked} ${JSON.stringify(fields)}`);
    } finally {
      await p.close();
    }
  }
});

test('a failed pull lets the boot proceed once and ends the client\'s work', async () => {
  const throwing = () => {
    window.tesmorDesktop = { updateStatus() { throw new Error('bridge broke'); }, onUpdateStatus() {} };
  };
  const ways = [
    ['rejected', { pull: { reject: 'no state' } }],
    ['thrown', { native: null, initScripts: [{ fn: throwing }] }],
  ];
  for (const [name, opts] of ways) {
    const p = await boot(opts);
    try {
      assert.deepEqual(pick(await p.snap(), ['mode', 'boots', 'shown']), { mode: 'done', boots: 1, shown: false }, name);
      await p.run(LONG);
      assert.equal((await p.snap()).boots, 1, name);
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

test('a pull that fails after the screen took over hides it and boots once', async () => {
  const p = await boot({ pull: { pending: true } });
  try {
    await p.push(AVAILABLE);
    assert.deepEqual(pick(await p.snap(), ['mode', 'shown', 'boots']), { mode: 'takeover', shown: true, boots: 0 });
    await p.settlePull({ reject: 'late failure' });
    assert.deepEqual(pick(await p.snap(), ['mode', 'shown', 'boots']), { mode: 'done', shown: false, boots: 1 });
    await p.push(READY);
    await p.run(LONG);
    assert.deepEqual(pick(await p.snap(), ['boots', 'pill', 'installs']), { boots: 1, pill: false, installs: 0 });
  } finally {
    await p.close();
  }
});

test('a late pull result is handled by the mode reached by then', async () => {
  const p = await boot({ pull: { pending: true } });
  try {
    await p.run(1500); // background
    await p.settlePull({ value: AVAILABLE });
    assert.deepEqual(pick(await p.snap(), ['mode', 'shown', 'downloads', 'boots']), { mode: 'background', shown: false, downloads: 1, boots: 1 });
  } finally {
    await p.close();
  }
});

test('a pull that fails after the boot went on does not boot a second time', async () => {
  const ways = [
    ['after the decide timer', async (p) => { await p.run(1500); }],
    ['after the failure pause', async (p) => { await p.push(AVAILABLE); await p.push(FAILED); await p.run(1200); }],
    ['after the stall guard', async (p) => { await p.push(AVAILABLE); await p.run(60000); }],
  ];
  for (const [name, act] of ways) {
    const p = await boot({ pull: { pending: true } });
    try {
      await act(p);
      assert.equal((await p.snap()).boots, 1, name);
      await p.settlePull({ reject: 'late failure' });
      assert.deepEqual(pick(await p.snap(), ['boots', 'mode', 'shown']), { boots: 1, mode: 'done', shown: false }, name);
      await p.run(LONG);
      assert.equal((await p.snap()).boots, 1, name);
    } finally {
      await p.close();
    }
  }
});

test('without the update screen the takeover becomes the background path', async () => {
  const noScreen = (h) => h.replace(/<div id="updateOverlay"[\s\S]*?<div id="updDetail">[^<]*<\/div>\s*<\/div>/, '');
  const p = await boot({ pull: { value: AVAILABLE }, edit: noScreen });
  try {
    assert.equal(await p.page.evaluate(() => document.getElementById('updateOverlay')), null);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots', 'downloads', 'intro']), { mode: 'background', boots: 1, downloads: 1, intro: '' });
    await p.push(READY); // the pill needs the screen's root too
    assert.equal((await p.snap()).pill, false);
    await p.run(LONG);
    assert.equal((await p.snap()).boots, 1);
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('missing bar, detail or pill elements are skipped', async () => {
  const strip = (h) => h
    .replace('<div id="updBarWrap"><div id="updBar"></div></div>', '')
    .replace('<div id="updDetail">PREPARING…</div>', '')
    .replace(/<div id="updRestart">[\s\S]*?<\/div>/, '');
  const p = await boot({ pull: { value: AVAILABLE }, edit: strip });
  try {
    await p.push(downloading(MiB, 2 * MiB));
    await p.push(downloading(2 * MiB, 0));
    let s = await p.snap();
    assert.deepEqual(pick(s, ['shown', 'versions', 'detail', 'pct']), { shown: true, versions: 'v0.0993648  →  v0.0993634', detail: null, pct: null });
    await p.run(60000); // stall: background
    await p.push(READY);
    s = await p.snap();
    assert.deepEqual(pick(s, ['shown', 'boots', 'pill']), { shown: false, boots: 1, pill: false });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('bridge calls that throw or reject are ignored', async () => {
  const p = await boot({
    pull: { value: AVAILABLE },
    responses: { update_download: { throws: 'download refused' }, update_install: { reject: 'install refused' } },
  });
  try {
    assert.deepEqual(pick(await p.snap(), ['mode', 'shown', 'detail', 'downloads']), { mode: 'takeover', shown: true, detail: 'PREPARING…', downloads: 1 });
    await p.push(READY);
    await p.run(FRAMES);
    assert.deepEqual(pick(await p.snap(), ['detail', 'installs']), { detail: 'INSTALLING…', installs: 1 });
    await p.run(1000);
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('empty and malformed statuses are ignored', async () => {
  const p = await boot();
  try {
    for (const s of [null, undefined, '', 'available', 0, false]) await p.push(s);
    assert.deepEqual(pick(await p.snap(), ['mode', 'boots']), { mode: 'boot', boots: 0 });
    await p.push({ state: 'available', downloaded: 'lots', total: null, notes: 5 });
    const s = await p.snap();
    assert.deepEqual(pick(s, ['mode', 'shown', 'versions']), { mode: 'takeover', shown: true, versions: 'v0.0993648  →  ?' });
    await p.push({ state: 'downloading', downloaded: 'lots', total: -3 });
    assert.deepEqual(pick(await p.snap(), ['detail', 'pct']), { detail: 'DOWNLOADING 0.0 MB…', pct: '100' });
    await noErrors(p);
  } finally {
    await p.close();
  }
});

test('decideAtBoot starts the client once; _state reports the mode and the buffered status', async () => {
  const p = await boot();
  try {
    const r = await p.page.evaluate(() => {
      let extra = 0;
      TesmorUpdater.decideAtBoot(() => { extra++; });
      const before = TesmorUpdater._state();
      window.__fake.emit('update-status', { state: 'none' });
      return { extra, before, after: TesmorUpdater._state(), calls: window.__fake.count('update_status') };
    });
    assert.deepEqual(r, { extra: 0, before: { mode: 'boot', status: null }, after: { mode: 'done', status: { state: 'none' } }, calls: 1 });
    await p.run(LONG);
    assert.equal((await p.snap()).boots, 1);
  } finally {
    await p.close();
  }
});

test('an exception thrown by the continuation is swallowed on every path', async () => {
  // The bootstrap's continuation counts the boot, then throws.
  const throwing = (h) => h.replace("window.dispatchEvent(new Event('boot-intro-done'));",
    "window.dispatchEvent(new Event('boot-intro-done')); throw new Error('intro failed');");
  const ways = [
    ['no bridge', { native: null }, 0],
    ['decision "none"', { pull: { value: status('none') } }, 0],
    ['decide timer', {}, 1500],
    ['stall guard', { pull: { value: AVAILABLE } }, 60000],
    ['failed pull', { pull: { reject: 'x' } }, 0],
  ];
  for (const [name, opts, wait] of ways) {
    const p = await boot({ ...opts, edit: throwing });
    try {
      assert.ok((await p.page.content()).includes("throw new Error('intro failed')"), name);
      await p.run(wait);
      assert.equal((await p.snap()).boots, 1, name);
      await p.run(LONG);
      assert.equal((await p.snap()).boots, 1, name);
      await noErrors(p);
    } finally {
      await p.close();
    }
  }
});

// --- the version in the notes ------------------------------------------------------------

// The pattern the notes were once searched with; the scan must give exactly its first match.
const OLD_VERSION_PATTERN = /v?\d+(?:\.\d+)+[A-Za-z0-9.-]*/;

async function versionOf(page, notes) {
  return page.evaluate((list) => list.map((s) => TesmorUpdater._findVersion(s)), notes);
}

test('the version in the notes: first match, optional lowercase "v", greedy tail', async () => {
  const cases = [
    // [notes, version found]
    ['TESMOR v0.0993634', 'v0.0993634'],
    ['Release 2.0.1-beta.3 is out', '2.0.1-beta.3'],
    ['v1.2 then v3.4', 'v1.2'],
    ['build 42 only', ''],
    ['', ''],
    ['1.2', '1.2'],
    ['1.', ''],
    ['1.x', ''],
    ['.1.2', '1.2'],
    ['12 34.5', '34.5'],
    ['123.', ''],
    ['123.4.', '123.4.'],
    ['1..2', ''],
    ['1..2.3', '2.3'],
    ['V1.2', '1.2'],
    ['vv1.2', 'v1.2'],
    ['v.1.2', '1.2'],
    ['av1.2', 'v1.2'],
    ['x1.2y-z_q', '1.2y-z'],
    ['1.2.3.4.5-rc.1+meta', '1.2.3.4.5-rc.1'],
    ['9'.repeat(50) + '.7 ', '9'.repeat(50) + '.7'],
    ['1 2 3 4.5.6', '4.5.6'],
    ['v 1.2', '1.2'],
    ['v1 v2.0', 'v2.0'],
    ['1.2\u00e93', '1.2'],
    ['\u0661.\u0662 3.4', '3.4'],
    ['1-2.3', '2.3'],
    ['0.0-live', '0.0-live'],
  ];
  const p = await boot();
  try {
    const found = await versionOf(p.page, cases.map(([notes]) => notes));
    cases.forEach(([notes, expected], i) => {
      assert.equal(found[i], expected, JSON.stringify(notes));
      const m = OLD_VERSION_PATTERN.exec(notes);
      assert.equal(found[i], m ? m[0] : '', `${JSON.stringify(notes)} as the pattern finds it`);
    });
    assert.deepEqual(await versionOf(p.page, [null, undefined, 12.5]), ['', '', '12.5']);
  } finally {
    await p.close();
  }
});

test('the version in the notes: the same as the pattern on many short strings', async () => {
  // A fixed seed, so every run compares the same strings.
  let seed = 0x5eed1234;
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const alphabet = ['v', 'v', 'V', '0', '1', '9', '0', '1', '9', '.', '.', '.', '-', 'a', 'Z', ' ', '_'];
  const strings = [];
  for (let i = 0; i < 40000; i++) {
    let s = '';
    const length = Math.floor(random() * 13);
    for (let j = 0; j < length; j++) s += alphabet[Math.floor(random() * alphabet.length)];
    strings.push(s);
  }
  const p = await boot();
  try {
    const found = await versionOf(p.page, strings);
    let matched = 0;
    let withV = 0;
    strings.forEach((s, i) => {
      const m = OLD_VERSION_PATTERN.exec(s);
      if (m) matched++;
      if (m && m[0].startsWith('v')) withV++;
      assert.equal(found[i], m ? m[0] : '', JSON.stringify(s));
    });
    // The strings cover matches with and without the "v" as well as misses.
    assert.ok(matched > 2000 && withV > 200 && matched < 38000, `${matched} of ${strings.length} match, ${withV} with "v"`);
  } finally {
    await p.close();
  }
});

// Fails instead of waiting for ever when the page's thread is stuck.
async function within(ms, what, promise) {
  let timer;
  const deadline = new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`${what}: no answer within ${ms} ms`)), ms); });
  try {
    return await Promise.race([promise, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

test('4 MiB of notes: the update screen takes over with the right offered version', async () => {
  // Each kind is built in the page, 4 MiB long. The offered version is given as its length,
  // first and last characters (it can be the whole notes).
  const cases = [
    ['digits', 'v0.16.0', { length: 7, head: 'v0.16.0', tail: 'v0.16.0' }],
    ['digits, then a version at the very end', '0.16.0', { length: 10, head: 'v2.3.4-rc1', tail: 'v2.3.4-rc1' }],
    ['runs of digits ending in "."', '0.16.0', { length: 7, head: 'v0.16.0', tail: 'v0.16.0' }],
    ['"1.1.1…"', '0.16.0', { length: 4 * MiB + 1, head: 'v1.1.1.1.1.1', tail: '1.1.1.1.1.1.' }],
  ];
  for (const [kind, version, expected] of cases) {
    const p = await boot();
    try {
      const seen = await within(60000, kind, p.page.evaluate(([kind, version, size]) => {
        let notes;
        if (kind === 'digits') notes = '7'.repeat(size);
        else if (kind === 'digits, then a version at the very end') notes = '7'.repeat(size - 11) + ' v2.3.4-rc1';
        else if (kind === 'runs of digits ending in "."') notes = ('9'.repeat(4094) + '.x').repeat(size / 4096);
        else notes = '1.'.repeat(size / 2);
        window.__fake.emit('update-status', {
          state: 'available', version, currentVersion: '0.15.10608', notes, downloaded: 0, total: 0, error: '',
        });
        const line = document.getElementById('updVersions').textContent;
        const offered = line.slice(line.indexOf('  →  ') + 5);
        return {
          notes: notes.length,
          mode: TesmorUpdater._state().mode,
          shown: document.getElementById('updateOverlay').classList.contains('show'),
          running: line.slice(0, line.indexOf('  →  ')),
          offered: { length: offered.length, head: offered.slice(0, 12), tail: offered.slice(-12) },
        };
      }, [kind, version, 4 * MiB]));
      assert.deepEqual(seen, { notes: 4 * MiB, mode: 'takeover', shown: true, running: 'v0.0993648', offered: expected }, kind);
    } finally {
      await p.close();
    }
  }
});

// --- a failure pulled at boot ------------------------------------------------------------

const versionLine = (p) => p.page.evaluate(() => ({
  error: window.__tesmorUpdaterError ?? null,
  line: document.getElementById('splashVersionTag').textContent,
  mode: TesmorUpdater._state().mode,
  boots: window.__boots,
}));

test('a pulled "failed" status is recorded and shown in the version line', async () => {
  const failedCheck = (error) => status('failed', { error });
  const failEarly = { fn: () => window.__fake.emit('updater-failed', 'disk full') };
  const cases = [
    // [name, pulled status, init scripts, __tesmorUpdaterError, version line]
    ['the check failed', failedCheck('request to https://x/ failed: Could not resolve host: x'), [],
      'request to https://x/ failed: Could not resolve host: x', 'running TESMOR v0.0993648-live — auto-update failed'],
    ['without an error text', failedCheck(''), [], 'unknown error', 'running TESMOR v0.0993648-live — auto-update failed'],
    ['the event came first', failedCheck('later text'), [failEarly], 'disk full', 'running TESMOR v0.0993648-live — auto-update failed'],
    ['no failure', status('none'), [], null, 'running TESMOR v0.0993648-live'],
    ['the download failed', status('failed', { ...OFFER, error: 'signature mismatch' }), [],
      'signature mismatch', 'running TESMOR v0.0993648-live — auto-update failed'],
  ];
  for (const [name, pulled, initScripts, error, line] of cases) {
    // The pull answers at once, before the online client has loaded and painted.
    const p = await boot({ baked: 'v0.0993648-live', pull: { value: pulled }, initScripts });
    try {
      assert.deepEqual(await versionLine(p), { error, line, mode: 'done', boots: 1 }, name);
    } finally {
      await p.close();
    }
  }
});

test('a pulled "failed" status after the online client loaded repaints the version line', async () => {
  const p = await boot({ pull: { pending: true } });
  try {
    assert.deepEqual(await versionLine(p), { error: null, line: 'running TESMOR v0.0993648-live', mode: 'boot', boots: 0 });
    await p.settlePull({ value: status('failed', { error: 'Could not resolve host: localhost' }) });
    assert.deepEqual(await versionLine(p), {
      error: 'Could not resolve host: localhost', line: 'running TESMOR v0.0993648-live — auto-update failed', mode: 'done', boots: 1,
    });
    await noErrors(p);
  } finally {
    await p.close();
  }
  // Late, after the decide timer, the failure still shows.
  const q = await boot({ pull: { pending: true } });
  try {
    await q.run(1500);
    await q.settlePull({ value: status('failed', { error: 'late' }) });
    assert.deepEqual(await versionLine(q), { error: 'late', line: 'running TESMOR v0.0993648-live — auto-update failed', mode: 'background', boots: 1 });
  } finally {
    await q.close();
  }
});

test('a repaint that throws does not stop the boot', async () => {
  const p = await boot({ pull: { pending: true } });
  try {
    await p.page.evaluate(() => { window._applyVersionTags = () => { throw new Error('repaint failed'); }; });
    await p.settlePull({ value: status('failed', { error: 'offline' }) });
    assert.deepEqual(await versionLine(p), { error: 'offline', line: 'running TESMOR v0.0993648-live', mode: 'done', boots: 1 });
    await noErrors(p);
  } finally {
    await p.close();
  }
});
