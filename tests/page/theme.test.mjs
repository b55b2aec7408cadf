// The theme engine's font roles and image keys (TesmorTheme), and the sanitising of SVG from
// the server before it is inlined, by the avatar renderer and the theme engine alike.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useMediaPages, readPreset, fileRoute, jsonRoute, STYLED_SVG } from './media-support.mjs';

const env = useMediaPages();

const DEFAULTS = { ui: "'JetBrains Mono', monospace", title: "'Crimson Pro', serif", buttons: "'JetBrains Mono', monospace", panel: "'JetBrains Mono', monospace" };

function roles(page) {
  return page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    const css = {};
    for (const r of ['ui', 'title', 'buttons', 'panel']) css[r] = root.getPropertyValue('--font-' + r).trim();
    return {
      api: window.TesmorTheme.fontRoles(),
      css,
      versionTag: getComputedStyle(document.getElementById('splashVersionTag')).fontFamily,
      title: getComputedStyle(document.getElementById('updTitle')).fontFamily,
      button: getComputedStyle(document.getElementById('updRestartBtn')).fontFamily,
    };
  });
}

test('font roles are the page\'s own until the preset arrives, then the preset\'s', async () => {
  const preset = await readPreset('font-config.json');
  env.server.setRoutes({ '/presets/font-config.json': { ...jsonRoute(preset), hold: true } });
  const p = await env.open();
  try {
    const before = await roles(p.page);
    assert.deepEqual(before.api, DEFAULTS);
    assert.deepEqual(before.css, DEFAULTS);
    assert.equal(before.versionTag, '"JetBrains Mono", monospace');
    assert.equal(before.title, '"Crimson Pro", serif');
    await env.server.release('/presets/font-config.json');
    await p.page.evaluate(() => window.TesmorTheme.ready());
    const after = await roles(p.page);
    const expected = { ui: "'ArcadeFont', monospace", title: "'ArcadeFont', monospace", buttons: "'ArcadeFont', monospace", panel: "'VT323', monospace" };
    assert.deepEqual(after.api, expected);
    assert.equal(after.versionTag, 'ArcadeFont, monospace');
    assert.equal(after.title, 'ArcadeFont, monospace');
    assert.equal(after.button, 'ArcadeFont, monospace');
    // The title screen's text really draws in the role's face once it has loaded.
    const face = await p.page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check('13px ArcadeFont', 'running TESMOR');
    });
    assert.equal(face, true);
  } finally {
    await p.close();
  }
});

test('a role the preset leaves out or gives an unusable value keeps the page\'s own face', async () => {
  const rows = [
    ['missing preset', null, DEFAULTS],
    ['not JSON', { body: 'nope', type: 'text/plain' }, DEFAULTS],
    ['partial and hostile', jsonRoute({ roles: { ui: { family: "x; background: url(http://a.invalid/)" }, title: { family: "'VT323', monospace" }, panel: { family: 7 } } }),
      { ...DEFAULTS, title: "'VT323', monospace" }],
  ];
  for (const [name, route, expected] of rows) {
    env.server.setRoutes(route ? { '/presets/font-config.json': route } : {});
    const p = await env.open();
    try {
      await p.page.evaluate(() => window.TesmorTheme.ready());
      assert.deepEqual((await roles(p.page)).api, expected, name);
    } finally {
      await p.close();
    }
  }
});

test('an icon is fetched with the time query and inlined with its strokes overridden, fills left', async () => {
  const menu = await readPreset('menu-config.json');
  menu.splashLogo = { url: '/images/test/logo.svg', color: '#00ff00', strokeWidth: 2 };
  env.server.setRoutes({ '/presets/menu-config.json': jsonRoute(menu), '/images/test/logo.svg': { body: STYLED_SVG, type: 'image/svg+xml' } });
  const p = await env.open();
  try {
    const r = await p.page.evaluate(async () => {
      await window.TesmorTheme.ready();
      const shapes = [...document.querySelectorAll('#splashLogo svg *')].filter((e) => e.tagName !== 'style')
        .map((s) => { const cs = getComputedStyle(s); return { tag: s.tagName, stroke: cs.stroke, width: cs.strokeWidth, fill: cs.fill }; });
      return { shapes, empty: document.getElementById('splashLogo').classList.contains('icon-empty') };
    });
    const g = 'rgb(0, 255, 0)';
    const w = '5.668px'; // 2 % of the 283.4 view box
    assert.deepEqual(r, {
      empty: false,
      shapes: [
        { tag: 'path', stroke: g, width: w, fill: 'none' },
        { tag: 'circle', stroke: g, width: w, fill: 'rgb(255, 0, 0)' },
        { tag: 'rect', stroke: g, width: w, fill: 'none' },
        { tag: 'polygon', stroke: g, width: w, fill: 'rgb(0, 0, 255)' },
        { tag: 'line', stroke: g, width: w, fill: 'rgb(0, 0, 0)' },
      ],
    });
    const asked = p.serverPaths('/images/test/');
    assert.equal(asked.length, 1);
    assert.match(asked[0], /^\/images\/test\/logo\.svg\?t=\d{12,}$/);
    // Every key draws from its path: the shipped defaults from the server.
    env.server.setRoutes({ '/presets/menu-config.json': jsonRoute(menu), ...Object.fromEntries(
      ['/images/panel-toggle/arrow.svg', '/images/chat-notify/notify.svg', '/images/lobby-icons/challenge.svg', '/images/lobby-icons/watch.svg',
        '/images/lobby-icons/blocked.svg', '/images/socials/discord.svg'].map((f) => [f, fileRoute(f)])) });
    const keys = await p.page.evaluate(async () => {
      const out = {};
      for (const key of ['panelToggle', 'chatNotify', 'challengeIcon', 'watchIcon', 'blockedIcon', 'socials.0']) {
        const el = document.createElement('span');
        out[key] = { path: window.TesmorTheme.imagePath(key), drawn: await window.TesmorTheme.renderIcon(el, key), svg: !!el.querySelector('svg') };
      }
      return out;
    });
    for (const [key, v] of Object.entries(keys)) assert.deepEqual({ drawn: v.drawn, svg: v.svg }, { drawn: true, svg: true }, `${key} ${v.path}`);
    assert.equal(keys['socials.0'].path, '/images/socials/discord.svg');
  } finally {
    await p.close();
  }
});

test('an icon that cannot be read leaves its place empty', async () => {
  const rows = [
    ['missing on the server', { status: 404, body: 'no' }],
    ['failed request', { abort: true }],
    ['root page markup', { body: '<!DOCTYPE html><html></html>', type: 'image/svg+xml' }],
  ];
  for (const [name, route] of rows) {
    env.server.setRoutes({ '/presets/menu-config.json': jsonRoute({ splashLogo: { url: '/avatars/gone.svg' }, watchIcon: { url: '/images/lobby-icons/watch.svg' } }), '/avatars/gone.svg': route, '/images/lobby-icons/watch.svg': route });
    const p = await env.open();
    try {
      const r = await p.page.evaluate(async () => {
        await window.TesmorTheme.ready();
        const place = document.getElementById('splashLogo');
        const el = document.createElement('span');
        el.textContent = 'old';
        const drawn = await window.TesmorTheme.renderIcon(el, 'watchIcon');
        return { logo: place.childNodes.length, logoShown: getComputedStyle(place).display !== 'none', drawn, left: el.childNodes.length, none: await window.TesmorTheme.renderIcon(document.createElement('i'), 'unknownKey') };
      });
      assert.deepEqual(r, { logo: 0, logoShown: false, drawn: false, left: 0, none: false }, name);
    } finally {
      await p.close();
    }
  }
});

function hostileSvg(leak) {
  return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 283.4 283.4" onload="window.__pwned='onload'">
<script>window.__pwned='script'</script>
<style>@import url(${leak}/import.css); .a{fill:url(${leak}/fill.svg#p);stroke:#000}</style>
<foreignObject width="10" height="10"><div xmlns="http://www.w3.org/1999/xhtml"><img src="${leak}/fo.png" onerror="window.__pwned='fo'"/></div></foreignObject>
<image href="${leak}/image.png" width="5" height="5"/>
<image xlink:href="${leak}/ximage.png" width="5" height="5"/>
<use href="${leak}/use.svg#x"/>
<a href="javascript:window.__pwned='link'"><rect class="a" x="0" y="0" width="283" height="283" onclick="window.__pwned='click'"/></a>
<set attributeName="onclick" to="window.__pwned='set'"/>
<animate attributeName="href" values="javascript:window.__pwned='anim'"/>
<circle cx="5" cy="5" r="3" style="fill:url(${leak}/style.svg#p)" onmouseover="window.__pwned='hover'"/>
<defs><linearGradient id="g"/></defs><use href="#g"/>
<path d="M0 0L10 10" stroke="url(#g)"/>
<xhtml:script xmlns:xhtml="http://www.w3.org/1999/xhtml">window.__pwned='ns'</xhtml:script>
</svg>`;
}

test('hostile SVG from the server is inserted inert by the avatar renderer and the theme engine', async () => {
  const leak = env.server.origin + '/leak';
  const svg = hostileSvg(leak);
  env.server.setRoutes({
    '/presets/avatar-config.json': jsonRoute({ avatars: [{ id: 'evil', svgFile: '/avatars/evil.svg' }] }),
    '/avatars/evil.svg': { body: svg, type: 'image/svg+xml' },
    '/presets/menu-config.json': jsonRoute({ splashLogo: { url: '/images/evil.svg' } }),
    '/images/evil.svg': { body: svg, type: 'image/svg+xml' },
  });
  const p = await env.open();
  try {
    await p.page.evaluate(async () => {
      await window.TesmorTheme.ready();
      const el = document.createElement('div');
      el.id = 'avatarPlace';
      el.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:200px;z-index:5';
      document.body.appendChild(el);
      await window.TesmorAvatars.render(el, 'evil');
    });
    for (const sel of ['#avatarPlace', '#splashLogo']) {
      const r = await p.page.evaluate((sel) => {
        const root = document.querySelector(sel);
        const all = [...root.querySelectorAll('*')];
        return {
          drawn: !!root.querySelector('svg rect'),
          banned: all.filter((e) => ['script', 'foreignObject', 'style'].includes(e.localName) || e.namespaceURI !== 'http://www.w3.org/2000/svg').length,
          handlers: all.flatMap((e) => [...e.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name)),
          hrefs: all.flatMap((e) => [...e.attributes].filter((a) => a.localName === 'href').map((a) => a.value)),
          outsideUrls: all.flatMap((e) => [...e.attributes].map((a) => a.value)).filter((v) => /url\(\s*['"]?(?!#)/.test(v)),
          animations: all.filter((e) => ['set', 'animate'].includes(e.localName)).length,
        };
      }, sel);
      assert.deepEqual(r, { drawn: true, banned: 0, handlers: [], hrefs: ['#g'], outsideUrls: [], animations: 0 }, sel);
    }
    await p.page.mouse.click(100, 100);
    await p.page.mouse.move(5, 5);
    const pwned = await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(window.__pwned ?? null)))));
    assert.equal(pwned, null);
    assert.deepEqual(p.serverPaths('/leak'), [], 'nothing outside the drawing was requested');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});
