// The entry page and the game page frame: index.html moving on to the root's tesmor.html without
// a history entry, from the root and from any path the content scheme answers with it, the build version (TesmorVersion) unbaked and baked, the version line
// (_applyVersionTags), the TesmorState flags, the boot bootstrap without a desktop bridge, and
// the game page's head, update screen markup and styles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServers, openPage, readContent } from './support.mjs';

const PLACEHOLDER = '@BUILD_VERSION@';

let browser;
let servers;
let gamePageSource;

useBrowserAndServers(async (b, s) => {
  browser = b;
  servers = s;
  gamePageSource = await readContent('tesmor.html');
});

// The page as the build packs it: the placeholder text replaced, nothing else touched.
function bake(version) {
  return gamePageSource.split(PLACEHOLDER).join(version);
}

async function load(path = '/tesmor.html', initScripts = []) {
  const p = await openPage(browser, { native: null, initScripts });
  await p.page.goto(servers.content.origin + path);
  return p;
}

test('index.html is a page by its content and only moves on to tesmor.html', async () => {
  const src = await readContent('index.html');
  assert.ok(src.startsWith('<!DOCTYPE html>'));
  assert.match(src, /location\.replace\(\s*["']\/tesmor\.html["']\s*\)/);
  assert.doesNotMatch(src, /location\.href\s*=|location\.assign/);
});

test('index.html replaces the location: tesmor.html opens without a history entry', async () => {
  // The content scheme answers a path it does not hold with the root page; this server is told
  // to do the same for the nested paths.
  const rootPage = await readContent('index.html');
  const missing = ['/download/windows', '/download/windows/', '/a/b/c.html'];
  for (const entry of ['/index.html', '/', '/index.html?x=1#frag', ...missing]) {
    for (const path of missing) servers.content.override(path, rootPage);
    const p = await load('/tesmor.html?first');
    try {
      const before = await p.page.evaluate(() => history.length);
      await p.page.goto(servers.content.origin + entry);
      await p.page.waitForURL(/\/tesmor\.html$/);
      const r = await p.page.evaluate(() => ({ path: location.pathname, search: location.search, length: history.length }));
      // One new entry for the visit; the move to the game page replaced it.
      assert.deepEqual(r, { path: '/tesmor.html', search: '', length: before + 1 }, entry);
      // After the first game page, one visit of the entry and one of the root's game page: no
      // page loads itself again. Documents only, so the first page's fetches still on their
      // way count for nothing.
      const pages = servers.content.requestsOf(p).filter((q) => q.headers['sec-fetch-dest'] === 'document')
        .map((q) => new URL(q.url, 'http://x').pathname);
      assert.deepEqual(pages, ['/tesmor.html', new URL(entry, 'http://x').pathname, '/tesmor.html'], entry);
      await p.page.goBack();
      assert.equal(new URL(p.page.url()).search, '?first', entry);
    } finally {
      await p.close();
      servers.reset();
    }
  }
});

test('the game page carries the build placeholder exactly once', () => {
  assert.equal(gamePageSource.split(PLACEHOLDER).length - 1, 1);
  assert.ok(gamePageSource.includes(`window.__BUILD_VERSION__ = "${PLACEHOLDER}"`));
});

test('TesmorVersion: null while unbaked, the baked value afterwards, never a throw', async () => {
  const cases = [
    ['unbaked', null, null],
    ['live build', 'v0.0993648-live', 'v0.0993648-live'],
    ['plain version', '1.2.3', '1.2.3'],
    ['other placeholder', '@SOMETHING_ELSE@', null],
  ];
  for (const [name, baked, expected] of cases) {
    if (baked !== null) servers.content.override('/tesmor.html', bake(baked));
    const p = await load();
    try {
      assert.equal(await p.page.evaluate(() => window.TesmorVersion()), expected, name);
      assert.equal(await p.page.evaluate(() => window.__BUILD_VERSION__), baked === null ? PLACEHOLDER : baked, name);
    } finally {
      await p.close();
      servers.reset();
    }
  }
});

test('TesmorVersion tolerates a damaged version value', async () => {
  const p = await load();
  try {
    const r = await p.page.evaluate(() => {
      const out = [];
      for (const v of [42, undefined, null, {}]) {
        window.__BUILD_VERSION__ = v;
        out.push(window.TesmorVersion());
      }
      Object.defineProperty(window, '__BUILD_VERSION__', { get() { throw new Error('boom'); }, configurable: true });
      out.push(window.TesmorVersion());
      return out;
    });
    assert.deepEqual(r, [null, null, null, null, null]);
  } finally {
    await p.close();
  }
});

test('_applyVersionTags: build version or VERSION UNKNOWN, failure suffix, every tag present', async () => {
  const cases = [
    // [name, baked version, __tesmorUpdaterError, expected text]
    ['baked', 'v0.0993648-live', undefined, 'running TESMOR v0.0993648-live'],
    ['unbaked', null, undefined, 'running TESMOR VERSION UNKNOWN'],
    ['baked empty', '', undefined, 'running TESMOR VERSION UNKNOWN'],
    ['baked, failed', 'v0.0993648-live', 'disk full', 'running TESMOR v0.0993648-live — auto-update failed'],
    ['unbaked, failed', null, 'unknown error', 'running TESMOR VERSION UNKNOWN — auto-update failed'],
    ['failure value false', 'v1.0', '', 'running TESMOR v1.0'],
  ];
  for (const [name, baked, failure, expected] of cases) {
    if (baked !== null) servers.content.override('/tesmor.html', bake(baked));
    const init = failure === undefined ? [] : [{ fn: (f) => { window.__tesmorUpdaterError = f; }, arg: failure }];
    const p = await load('/tesmor.html', init);
    try {
      // Painted once at load, where the online client starts.
      assert.equal(await p.page.textContent('#splashVersionTag'), expected, `${name}: at load`);
      const r = await p.page.evaluate(() => {
        for (const id of ['versionTagJoin', 'versionTagChat']) {
          const el = document.createElement('span');
          el.id = id;
          el.textContent = 'stale';
          document.body.append(el);
        }
        document.getElementById('splashVersionTag').textContent = 'stale';
        const result = window._applyVersionTags('ignored', 123, { x: 1 });
        return {
          result: result === undefined,
          tags: ['versionTagJoin', 'versionTagChat', 'splashVersionTag'].map((id) => document.getElementById(id).textContent),
        };
      });
      assert.deepEqual(r, { result: true, tags: [expected, expected, expected] }, name);
    } finally {
      await p.close();
      servers.reset();
    }
  }
});

test('_applyVersionTags follows a later failure and copes with missing tags and partners', async () => {
  const p = await load();
  try {
    const r = await p.page.evaluate(() => {
      const out = {};
      window.__tesmorUpdaterError = 'late failure';
      window._applyVersionTags();
      out.afterFailure = document.getElementById('splashVersionTag').textContent;
      document.getElementById('splashVersionTag').remove();
      window._applyVersionTags();
      out.noTags = 'no throw';
      document.body.insertAdjacentHTML('beforeend', '<i id="versionTagChat"></i>');
      window.TesmorVersion = () => { throw new Error('broken'); };
      window._applyVersionTags();
      out.throwingVersion = document.getElementById('versionTagChat').textContent;
      delete window.TesmorVersion;
      window.__tesmorUpdaterError = undefined;
      window._applyVersionTags();
      out.noVersionFn = document.getElementById('versionTagChat').textContent;
      return out;
    });
    assert.deepEqual(r, {
      afterFailure: 'running TESMOR VERSION UNKNOWN — auto-update failed',
      noTags: 'no throw',
      throwingVersion: 'running TESMOR VERSION UNKNOWN — auto-update failed',
      noVersionFn: 'running TESMOR VERSION UNKNOWN',
    });
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('_applyVersionTags exists only once the online client has loaded', async () => {
  const watch = () => {
    window.__seenAtBoot = 'not yet';
    addEventListener('boot-intro-done', () => { window.__seenAtBoot = typeof window._applyVersionTags; });
  };
  const p = await load('/tesmor.html', [{ fn: watch }]);
  try {
    const r = await p.page.evaluate(() => ({ atBoot: window.__seenAtBoot, now: typeof window._applyVersionTags }));
    assert.deepEqual(r, { atBoot: 'undefined', now: 'function' });
  } finally {
    await p.close();
  }
});

test('TesmorState: a fresh page runs no game; flags change only through _setFlags', async () => {
  const p = await load();
  try {
    const r = await p.page.evaluate(() => {
      const names = ['gameOver', 'isMultiplayer', 'isBotGame', 'isLocalGame', 'isSpectator'];
      const read = () => names.map((n) => TesmorState[n]);
      const out = { fresh: read() };
      TesmorState.isBotGame = true; // read-only getter: ignored
      out.afterAssign = read();
      TesmorState._setFlags({ isBotGame: 1, isSpectator: 'yes', unknown: true });
      out.afterSet = read();
      TesmorState._setFlags({ isBotGame: 0, gameOver: true });
      out.afterSecond = read();
      TesmorState._setFlags(null);
      TesmorState._setFlags('gameOver');
      out.afterJunk = read();
      out.types = names.map((n) => typeof TesmorState[n]);
      out.unknownAdded = 'unknown' in TesmorState;
      return out;
    });
    assert.deepEqual(r, {
      fresh: [false, false, false, false, false],
      afterAssign: [false, false, false, false, false],
      afterSet: [false, false, true, false, true],
      afterSecond: [true, false, false, false, true],
      afterJunk: [true, false, false, false, true],
      types: ['boolean', 'boolean', 'boolean', 'boolean', 'boolean'],
      unknownAdded: false,
    });
  } finally {
    await p.close();
  }
});

test('in a browser (no desktop bridge) the boot proceeds at once, exactly once', async () => {
  const count = () => {
    window.__boots = 0;
    addEventListener('boot-intro-done', () => { window.__boots++; });
  };
  const p = await load('/tesmor.html', [{ fn: count }]);
  try {
    const r = await p.page.evaluate(() => ({
      boots: window.__boots,
      proceeded: document.documentElement.classList.contains('boot-proceeded'),
      state: TesmorUpdater._state(),
      desktop: typeof window.tesmorDesktop,
      overlay: getComputedStyle(document.getElementById('updateOverlay')).display,
      startIntro: typeof window.startIntro,
    }));
    assert.deepEqual(r, {
      boots: 1,
      proceeded: true,
      state: { mode: 'done', status: null },
      desktop: 'undefined',
      overlay: 'none',
      startIntro: 'function',
    });
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.consoleErrors, []);
  } finally {
    await p.close();
  }
});

test('without the update client the bootstrap calls startIntro itself', async () => {
  servers.content.override('/tesmor_modules/updater.js', '/* not shipped */', 'text/javascript');
  const count = () => {
    window.__boots = 0;
    addEventListener('boot-intro-done', () => { window.__boots++; });
  };
  const p = await load('/tesmor.html', [{ fn: count }]);
  try {
    assert.equal(await p.page.evaluate(() => [typeof window.TesmorUpdater, window.__boots].join()), 'undefined,1');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('the game page loads its scripts in order, the modules with the version query', async () => {
  const p = await load();
  try {
    const scripts = await p.page.evaluate(() =>
      [...document.scripts].map((s) => (s.src ? s.getAttribute('src') : s.textContent.includes('decideAtBoot') ? 'BOOTSTRAP' : 'INLINE')));
    assert.deepEqual(scripts, [
      'INLINE',
      'cap-init.js',
      'tesmor_modules/api-bridge.js?v=__APP_VERSION__',
      'tesmor_modules/board.js?v=__APP_VERSION__',
      'tesmor_modules/state.js?v=__APP_VERSION__',
      'tesmor_modules/svg-sanitize.js?v=__APP_VERSION__',
      'tesmor_modules/piece-art.js?v=__APP_VERSION__',
      'tesmor_modules/avatars.js?v=__APP_VERSION__',
      'tesmor_modules/theme.js?v=__APP_VERSION__',
      'tesmor_modules/updater.js?v=__APP_VERSION__',
      'BOOTSTRAP',
      'tesmor_modules/networking.js?v=__APP_VERSION__',
      'tesmor_modules/sfx.js?v=__APP_VERSION__',
    ]);
    // The build-version script is the head's first script.
    const headFirst = await p.page.evaluate(() => document.head.querySelector('script').textContent.includes('__BUILD_VERSION__'));
    assert.equal(headFirst, true);
    // cap-init.js sets nothing: the page's globals are those of the bridge and the modules.
    const cap = await readContent('cap-init.js');
    assert.doesNotMatch(cap.replace(/\/\/.*$/gm, ''), /\S/);
  } finally {
    await p.close();
  }
});

test('the game page head declares ArcadeFont, the font sheet and the wordmark preload', async () => {
  const p = await load();
  try {
    const r = await p.page.evaluate(() => {
      const faces = [];
      for (const sheet of document.styleSheets) {
        if (sheet.ownerNode.tagName !== 'STYLE') continue;
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSFontFaceRule) {
            faces.push({
              family: rule.style.getPropertyValue('font-family'),
              src: rule.style.getPropertyValue('src'),
              weight: rule.style.getPropertyValue('font-weight'),
              display: rule.style.getPropertyValue('font-display'),
            });
          }
        }
      }
      const links = [...document.head.querySelectorAll('link')].map((l) => ({
        rel: l.rel, href: l.getAttribute('href'), as: l.getAttribute('as') || '',
      }));
      return { faces, links };
    });
    assert.equal(r.faces.length, 1);
    const face = r.faces[0];
    assert.match(face.family, /^["']?ArcadeFont["']?$/);
    assert.equal(face.weight, '100 900');
    assert.equal(face.display, 'swap');
    const woff2 = face.src.indexOf('fonts/ArcadeFont.woff2');
    const ttf = face.src.indexOf('fonts/ArcadeFont.ttf');
    assert.ok(woff2 >= 0 && ttf > woff2, face.src);
    assert.match(face.src, /format\("woff2"\).*format\("truetype"\)/);
    assert.deepEqual(r.links, [
      { rel: 'preload', href: 'images/splash/tesmor-online-text.svg', as: 'image' },
      { rel: 'stylesheet', href: 'fonts/fonts.css', as: '' },
    ]);
  } finally {
    await p.close();
  }
});

test('the title screen and the update screen markup', async () => {
  const p = await load();
  try {
    const r = await p.page.evaluate(() => {
      const el = (id) => document.getElementById(id);
      return {
        wordmark: el('splash').querySelector('img').getAttribute('src'),
        versionTagIn: el('splashVersionTag').parentElement.id,
        intro: { children: el('bootIntroOverlay').childElementCount, display: getComputedStyle(el('bootIntroOverlay')).display },
        overlayChildren: [...el('updateOverlay').children].map((c) => c.id || c.tagName),
        logoTag: el('updateOverlay').firstElementChild.tagName,
        title: el('updTitle').textContent,
        versions: el('updVersions').textContent,
        barParent: el('updBar').parentElement.id,
        detail: el('updDetail').textContent,
        pill: el('updRestartBtn').parentElement.id,
        pillText: el('updRestartBtn').textContent,
      };
    });
    assert.deepEqual(r, {
      wordmark: 'images/splash/tesmor-online-text.svg',
      versionTagIn: 'splash',
      intro: { children: 0, display: 'none' },
      overlayChildren: ['updLogo', 'updTitle', 'updVersions', 'updBarWrap', 'updDetail'],
      logoTag: 'IMG',
      title: 'UPDATING',
      versions: '',
      barParent: 'updBarWrap',
      detail: 'PREPARING…',
      pill: 'updRestart',
      pillText: 'UPDATE READY — RESTART',
    });
  } finally {
    await p.close();
  }
});

test('update screen styles: hidden, shown as a centred grid on top, bar, pulse and pill', async () => {
  const p = await load();
  try {
    await p.page.setViewportSize({ width: 1000, height: 700 });
    const r = await p.page.evaluate(() => {
      const el = (id) => document.getElementById(id);
      const cs = (id) => getComputedStyle(el(id));
      const out = {};
      out.hidden = { overlay: cs('updateOverlay').display, pill: cs('updRestart').display };
      el('updateOverlay').classList.add('show');
      el('updRestart').classList.add('show');
      el('bootIntroOverlay').style.display = 'block';
      const o = cs('updateOverlay');
      out.shown = { display: o.display, position: o.position, placeContent: o.alignContent + ' ' + o.justifyContent, pill: cs('updRestart').display };
      const box = el('updateOverlay').getBoundingClientRect();
      out.covers = [box.left, box.top, box.width, box.height];
      const z = (id) => Number(cs(id).zIndex);
      out.layers = { updateAboveIntro: z('updateOverlay') > z('bootIntroOverlay'), pillJustBelowIntro: z('bootIntroOverlay') - z('updRestart') };
      // On top of everything: the element at the centre is the update screen or one of its parts.
      const hit = document.elementFromPoint(500, 350);
      out.topmost = el('updateOverlay').contains(hit);
      const pill = cs('updRestart');
      out.pill = { position: pill.position, left: pill.left, bottom: pill.bottom };
      const bar = cs('updBar');
      out.transition = { property: bar.transitionProperty, duration: bar.transitionDuration, timing: bar.transitionTimingFunction };
      const bw = el('updBarWrap');
      const inner = bw.clientWidth - parseFloat(getComputedStyle(bw).paddingLeft) - parseFloat(getComputedStyle(bw).paddingRight);
      el('updBar').classList.add('indeterminate'); // no transition: the width is final at once
      out.unsetWidth = el('updBar').getBoundingClientRect().width;
      el('updBar').style.setProperty('--upd-bar-pct', '32.0');
      out.ratio32 = Math.round((el('updBar').getBoundingClientRect().width / inner) * 1000) / 10;
      el('updBar').style.setProperty('--upd-bar-pct', '100');
      out.ratio100 = Math.round((el('updBar').getBoundingClientRect().width / inner) * 1000) / 10;
      const ind = cs('updBar');
      out.indeterminate = { duration: ind.transitionDuration, animation: ind.animationName !== 'none', period: ind.animationDuration, count: ind.animationIterationCount };
      const frames = [];
      for (const sheet of document.styleSheets) {
        if (sheet.ownerNode.tagName !== 'STYLE') continue;
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSKeyframesRule && rule.name === ind.animationName) {
            for (const k of rule.cssRules) frames.push([k.keyText, k.style.opacity]);
          }
        }
      }
      out.frames = frames;
      return out;
    });
    assert.deepEqual(r.hidden, { overlay: 'none', pill: 'none' });
    assert.deepEqual(r.shown, { display: 'grid', position: 'fixed', placeContent: 'center center', pill: 'block' });
    assert.deepEqual(r.covers, [0, 0, 1000, 700]);
    assert.deepEqual(r.layers, { updateAboveIntro: true, pillJustBelowIntro: 1 });
    assert.equal(r.topmost, true);
    assert.deepEqual(r.pill, { position: 'fixed', left: '18px', bottom: '18px' });
    assert.deepEqual(r.transition, { property: 'width', duration: '0.26s', timing: 'linear' });
    assert.equal(r.unsetWidth, 0);
    assert.equal(r.ratio32, 32);
    assert.equal(r.ratio100, 100);
    assert.deepEqual(r.indeterminate, { duration: '0s', animation: true, period: '1.1s', count: 'infinite' });
    const opacities = Object.fromEntries(r.frames.flatMap(([keys, op]) => keys.split(',').map((k) => [k.trim(), op])));
    assert.deepEqual(opacities, { '0%': '0.25', '50%': '1', '100%': '0.25' });
  } finally {
    await p.close();
  }
});
