// SVG from the game server stays at home: hostile drawings inlined through the real avatar
// renderer, theme engine and piece-art loader make no request to any other host and run
// nothing, while what the drawings rely on (class rules, "#" references inside the drawing)
// survives the sanitiser.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { useMediaPages, jsonRoute } from './media-support.mjs';
import { newTaggedPage, startRouteServer } from './support.mjs';
import { hostileDrawings, provokeInPage, KEPT_SVG, keptInPage, KEPT } from './svg-cases.mjs';

const ART_KEYS = ['bear', 'dragon', 'judge', 'cruiser', 'cannon', 'highlight', 'vestraindicator',
  'killindicator', 'supernova', 'supernovaattack', 'superstar', 'superstarattack'];

// A server standing in for another host: every request it receives is a leak.
const env = useMediaPages(async (e) => { e.other = await startRouteServer(); });
after(() => env.other?.close());

// Opens the game page with its requests to hosts other than the page's and the game server's
// recorded as the browser issues them; `tag` keys its logs at the servers.
async function openWatched() {
  const { context, tag } = await newTaggedPage(env.browser);
  await context.addInitScript({ content: `window.__SERVER_URL__ = ${JSON.stringify(env.server.origin)};\n` });
  const issued = [];
  context.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(env.content.origin) && !u.startsWith(env.server.origin)) issued.push(u);
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e && e.message ? e.message : e)));
  await page.goto(env.content.origin + '/tesmor.html');
  return { page, tag, issued, errors, close: () => context.close() };
}

// Serves the cases (at most twelve, one per piece-art key) as avatars, theme icons and piece
// art, inlines each through its renderer, provokes them, and returns what was drawn.
async function inlineAll(cases) {
  const routes = {
    '/presets/avatar-config.json': jsonRoute({ avatars: cases.map(([n]) => ({ id: n, svgFile: `/avatars/${n}.svg` })) }),
    '/presets/menu-config.json': jsonRoute({ socials: { items: cases.map(([n]) => ({ svgFile: `/images/hostile/${n}.svg` })) } }),
    '/presets/piece-config.json': jsonRoute({ pieces: Object.fromEntries(cases.map(([n], i) => [ART_KEYS[i], { svgFile: `/images/art/${n}.svg` }])) }),
  };
  for (const [n, svg] of cases) {
    for (const p of [`/avatars/${n}.svg`, `/images/hostile/${n}.svg`, `/images/art/${n}.svg`]) routes[p] = { body: svg, type: 'image/svg+xml' };
  }
  env.server.setRoutes(routes);
  const p = await openWatched();
  const drawn = await p.page.evaluate(async ({ names, keys }) => {
    await Promise.all([window.TesmorAvatars.ready(), window.TesmorTheme.ready(), window.TesmorPieceArt.ready()]);
    const out = {};
    const place = (kind, name) => {
      const el = document.createElement('div');
      el.className = 'hostile-place';
      el.dataset.kind = kind;
      el.dataset.name = name;
      el.style.cssText = 'width:100px;height:100px;display:inline-block';
      document.body.appendChild(el);
      return el;
    };
    for (let i = 0; i < names.length; i++) {
      const n = names[i];
      const avatar = await window.TesmorAvatars.render(place('avatar', n), n);
      const icon = await window.TesmorTheme.renderIcon(place('icon', n), `socials.${i}`);
      const art = window.TesmorPieceArt.element(keys[i]);
      if (art) place('art', n).appendChild(art);
      out[n] = { avatar, icon, art: !!art };
    }
    return out;
  }, { names: cases.map(([n]) => n), keys: ART_KEYS });
  await p.page.evaluate(provokeInPage, ['.hostile-place']);
  // Two frames: every inlined drawing has been styled, laid out and painted.
  await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
  // A request of the page's own after all that, as a marker: whatever the drawings asked for
  // was issued before it.
  await p.page.evaluate((u) => fetch(u).catch(() => null), env.other.origin + '/marker');
  const state = await p.page.evaluate(() => {
    const places = [...document.querySelectorAll('.hostile-place')];
    return {
      pwned: window.__pwned ?? null,
      location: location.pathname,
      leftovers: places.flatMap((pl) => [...pl.querySelectorAll('*')].flatMap((e) => {
        const bad = [];
        if (e.namespaceURI !== 'http://www.w3.org/2000/svg' || ['script', 'foreignObject', 'style'].includes(e.localName)) bad.push(e.localName);
        for (const a of e.attributes) {
          if (/^on/i.test(a.localName)) bad.push(a.name);
          if (['href', 'src', 'base'].includes(a.localName) && (e.localName === 'image' || !a.value.trim().startsWith('#'))) bad.push(`${a.name}=${a.value}`);
        }
        return bad.map((b) => `${pl.dataset.kind}/${pl.dataset.name}: ${b}`);
      })),
    };
  });
  return { p, drawn, ...state };
}

function leaks(list) {
  return list.filter((u) => !u.endsWith('/marker'));
}

test('hostile SVG inlined by every renderer makes no request to another host and runs nothing', async () => {
  env.other.reset();
  const cases = hostileDrawings(env.other.origin);
  const problems = [];
  const pages = [];
  for (let i = 0; i < cases.length; i += ART_KEYS.length) {
    const chunk = cases.slice(i, i + ART_KEYS.length);
    const r = await inlineAll(chunk);
    pages.push(r.p);
    try {
      for (const [n] of chunk) assert.deepEqual(r.drawn[n], { avatar: true, icon: true, art: true }, `${n} is drawn by every renderer`);
      assert.equal(r.location, '/tesmor.html');
      if (r.pwned !== null) problems.push(`script ran: ${r.pwned}`);
      problems.push(...r.leftovers, ...leaks(r.p.issued).map((u) => `requested: ${u}`));
      assert.deepEqual(r.p.errors, []);
    } finally {
      await r.p.close();
    }
  }
  for (const p of pages) problems.push(...leaks(env.other.requestsOf(p).map((q) => q.url)).map((u) => `other host received: ${u}`));
  assert.deepEqual(problems, []);
});

// The sanitiser's view of one drawing, inside the page.
async function sanitised(svg) {
  const p = await openWatched();
  try {
    return await p.page.evaluate(keptInPage, svg);
  } finally {
    await p.close();
  }
}

test('what the drawings rely on survives: class rules folded, "#" references, SVG attribute syntax', async () => {
  assert.deepEqual(await sanitised(KEPT_SVG), KEPT);
});

test('a presentation value the CSS parser gives nothing for stays only as plain text that fetches nothing', async () => {
  // [attribute, value, stays]: SVG-only spellings the parser rejects stay, unless an escape could
  // make them read differently elsewhere or a fetching function is in them.
  const cases = [
    ['transform', 'translate(10 20)', true],
    ['transform', 'tr\\61nslate(10 20)', false],
    ['width', '10', true],
    ['width', '1\\30', false],
    ['fill', 'url(#g) junk', true],
    ['fill', `url(${env.other.origin}/p.svg#p) junk`, false],
    ['mask', `image-set("${env.other.origin}/m.png" 1x) 5`, false],
    ['stroke-width', '4', true],
    ['stroke', `url(${env.other.origin}/s.svg#s)`, false],
  ];
  const p = await openWatched();
  try {
    const stays = await p.page.evaluate((list) => list.map(([name, value]) => {
      const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      const rect = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
      rect.setAttribute('id', 'r');
      rect.setAttribute(name, value);
      svg.appendChild(rect);
      const root = window.TesmorSVG.sanitize(new XMLSerializer().serializeToString(svg));
      return root.querySelector('#r').hasAttribute(name);
    }), cases);
    assert.deepEqual(stays.map((s, i) => [...cases[i].slice(0, 2), s]), cases);
  } finally {
    await p.close();
  }
});
