// The avatar renderer (TesmorAvatars): the preset and the files from the server origin (the
// page's own without one), the recolouring to the current colour, and the fallback glyph for an
// avatar the server does not have.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useMediaPages, readPreset, fileRoute, jsonRoute, STYLED_SVG } from './media-support.mjs';

const env = useMediaPages();


async function avatarRoutes(extra = {}) {
  const preset = await readPreset('avatar-config.json');
  const routes = { '/presets/avatar-config.json': jsonRoute(preset) };
  for (const a of preset.avatars) routes[a.svgFile] = fileRoute(a.svgFile);
  return { ...routes, ...extra };
}

// Renders `id` into a fresh element coloured rgb(10, 20, 30); what was drawn and how.
function render(page, id) {
  return page.evaluate(async (id) => {
    await window.TesmorAvatars.ready();
    const el = document.createElement('div');
    el.style.color = 'rgb(10, 20, 30)';
    document.body.appendChild(el);
    const drawn = await window.TesmorAvatars.render(el, id);
    const svg = el.querySelector('svg');
    const shapes = [...el.querySelectorAll('path,line,polyline,polygon,circle,ellipse,rect')].map((s) => {
      const cs = getComputedStyle(s);
      return { tag: s.tagName, stroke: cs.stroke, fill: cs.fill };
    });
    return { drawn, fallback: !!el.querySelector('svg.avatar-fallback'), count: el.childElementCount, svg: !!svg, shapes, styles: document.querySelectorAll('body style').length };
  }, id);
}

test('the preset and avatars come from the server origin; every shape in the current colour', async () => {
  env.server.setRoutes(await avatarRoutes());
  const p = await env.open();
  try {
    const ids = await p.page.evaluate(async () => {
      await window.TesmorAvatars.ready();
      return { list: window.TesmorAvatars.ids(), def: window.TesmorAvatars.defaultAvatarId, bot: window.TesmorAvatars.botAvatarId };
    });
    assert.deepEqual(ids, { list: ['pilot', 'robot1', 'alien', 'fox', 'owl', 'knight', 'wizard', 'emblem'], def: 'pilot', bot: 'robot1' });
    for (const id of ids.list) {
      const r = await render(p.page, id);
      assert.equal(r.drawn, true, id);
      assert.equal(r.fallback, false, id);
      assert.ok(r.shapes.length > 0, id);
      for (const s of r.shapes) {
        assert.equal(s.stroke, 'rgb(10, 20, 30)', `${id} ${s.tag} stroke`);
        assert.ok(s.fill === 'none' || s.fill === 'rgb(10, 20, 30)', `${id} ${s.tag} fill ${s.fill}`);
      }
    }
    assert.deepEqual(p.serverPaths('/avatars/').sort(), ids.list.map((id) => `/avatars/${id}.svg`).sort());
    assert.deepEqual(p.contentPaths('/avatars/'), [], 'no avatar from the embedded copies');
    assert.deepEqual(p.serverPaths('/presets/avatar'), ['/presets/avatar-config.json']);
  } finally {
    await p.close();
  }
});

test('fills are painted in the current colour, unfilled shapes stay unfilled, no style block leaks', async () => {
  const preset = { avatars: [{ id: 'styled', name: 'Styled', svgFile: '/avatars/styled.svg' }], defaultAvatarId: 'styled', botAvatarId: 'nobody' };
  env.server.setRoutes({ '/presets/avatar-config.json': jsonRoute(preset), '/avatars/styled.svg': { body: STYLED_SVG, type: 'image/svg+xml' } });
  const p = await env.open();
  try {
    const r = await render(p.page, 'styled');
    assert.equal(r.drawn, true);
    const c = 'rgb(10, 20, 30)';
    assert.deepEqual(r.shapes, [
      { tag: 'path', stroke: c, fill: 'none' },
      { tag: 'circle', stroke: c, fill: c },
      { tag: 'rect', stroke: c, fill: 'none' },
      { tag: 'polygon', stroke: c, fill: c },
      { tag: 'line', stroke: c, fill: c },
    ]);
    assert.equal(r.styles, 0);
    const ids = await p.page.evaluate(() => [window.TesmorAvatars.defaultAvatarId, window.TesmorAvatars.botAvatarId]);
    assert.deepEqual(ids, ['styled', 'styled'], 'a bot id the preset does not list falls back to the default');
  } finally {
    await p.close();
  }
});

test('an avatar the server does not have shows the fallback glyph', async () => {
  env.server.setRoutes(await avatarRoutes({ '/avatars/owl.svg': { status: 404, body: 'gone' }, '/avatars/fox.svg': { abort: true } }));
  const p = await env.open();
  try {
    for (const id of ['owl', 'fox', 'notlisted', '../../presets/x', '']) {
      const r = await render(p.page, id);
      assert.equal(r.drawn, false, id);
      assert.equal(r.fallback, true, id);
      assert.equal(r.count, 1, id);
    }
    assert.ok(p.serverPaths('/avatars/').includes('/avatars/notlisted.svg'), 'an unlisted id is looked up by its name');
    assert.ok(!p.serverPaths().some((u) => u.includes('presets/x')), 'an id that is no name is not fetched');
  } finally {
    await p.close();
  }
});

test('without a server origin the page\'s own origin serves the preset and the avatars', async () => {
  const p = await env.open({ serverUrl: false });
  try {
    const r = await render(p.page, 'pilot');
    assert.equal(r.drawn, true);
    assert.deepEqual(p.serverPaths(), []);
    assert.ok(p.contentPaths().includes('/presets/avatar-config.json'));
    assert.ok(p.contentPaths().includes('/avatars/pilot.svg'));
  } finally {
    await p.close();
  }
});

test('a shape whose inherited fill is none stays unfilled; a fill of its own or below is painted', async () => {
  const rows = [
    ['root attribute', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" fill="none"><path d="M0 0L9 9"/><circle r="2" fill="red"/></svg>'],
    ['group attribute', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><g fill="none"><g><path d="M0 0L9 9"/></g><circle r="2" style="fill:red"/></g></svg>'],
    ['group style', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><g style="fill:none"><path d="M0 0L9 9" fill="inherit"/><circle r="2" fill="#123"/></g></svg>'],
    ['group class rule', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><style>.g{fill:none}.f{fill:red}</style><g class="g"><path d="M0 0L9 9"/><g class="f"><circle r="2"/></g></g></svg>'],
  ];
  const avatars = rows.map((_, i) => ({ id: `inherit${i}`, svgFile: `/avatars/inherit${i}.svg` }));
  const routes = { '/presets/avatar-config.json': jsonRoute({ avatars }) };
  rows.forEach(([, svg], i) => { routes[`/avatars/inherit${i}.svg`] = { body: svg, type: 'image/svg+xml' }; });
  env.server.setRoutes(routes);
  const p = await env.open();
  try {
    const c = 'rgb(10, 20, 30)';
    for (let i = 0; i < rows.length; i++) {
      const r = await render(p.page, `inherit${i}`);
      assert.equal(r.drawn, true, rows[i][0]);
      assert.deepEqual(r.shapes, [{ tag: 'path', stroke: c, fill: 'none' }, { tag: 'circle', stroke: c, fill: c }], rows[i][0]);
    }
  } finally {
    await p.close();
  }
});
