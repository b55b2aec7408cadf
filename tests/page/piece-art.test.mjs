// The piece art loader (TesmorPieceArt) at page load: the preset's paths from the game server
// with the time query, the relative defaults from the page's own content without a preset,
// and art that cannot be read left unloaded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useMediaPages, readPreset, fileRoute, jsonRoute } from './media-support.mjs';
import { startRouteServer } from './support.mjs';

const KEYS = ['bear', 'dragon', 'judge', 'cruiser', 'cannon', 'highlight', 'vestraindicator',
  'killindicator', 'supernova', 'supernovaattack', 'superstar', 'superstarattack'];

const env = useMediaPages();

async function loadArt(routes) {
  env.server.setRoutes(routes);
  const p = await env.open();
  const r = await p.page.evaluate(async () => {
    const t0 = Date.now();
    const loaded = await window.TesmorPieceArt.ready();
    const art = window.TesmorPieceArt;
    return {
      t0,
      loaded,
      keys: art.ART_KEYS,
      sources: Object.fromEntries(art.ART_KEYS.map((k) => [k, art.source(k)])),
      bearIsSvg: art.get('bear') !== null && art.element('bear') instanceof SVGSVGElement,
    };
  });
  return { p, ...r };
}

// The paths of the requests (queries apart) and whether each carries a millisecond time query.
function timeQueries(urls) {
  return urls.map((u) => {
    const [pathPart, query] = u.split('?');
    return { path: pathPart, stamped: /^\d{12,}$/.test(query ?? '') };
  });
}

test('with the preset every key is fetched from the game server with the time query', async () => {
  const preset = await readPreset('piece-config.json');
  const routes = { '/presets/piece-config.json': jsonRoute(preset) };
  for (const k of Object.keys(preset.pieces)) routes[preset.pieces[k].svgFile] = fileRoute(preset.pieces[k].svgFile);
  const r = await loadArt(routes);
  try {
    assert.deepEqual(r.keys, KEYS);
    assert.deepEqual(r.loaded, KEYS);
    assert.ok(r.bearIsSvg);
    const art = timeQueries(r.p.serverPaths('/images/'));
    assert.deepEqual(art.map((a) => a.path).sort(), KEYS.map((k) => preset.pieces[k].svgFile).sort(), 'the vestra key is not loaded');
    assert.ok(art.every((a) => a.stamped), JSON.stringify(art));
    assert.deepEqual(r.p.contentPaths('/images/').filter((u) => u.includes('?')), [], 'nothing from the embedded copies');
  } finally {
    await r.p.close();
  }
});

test('without a usable preset the relative defaults load from the embedded content', async () => {
  for (const [name, route] of [['missing', null], ['not JSON', { body: '<html>', type: 'text/html' }], ['failed', { abort: true }]]) {
    const r = await loadArt(route ? { '/presets/piece-config.json': route } : {});
    try {
      assert.deepEqual(r.loaded, KEYS, name);
      for (const k of KEYS) assert.match(r.sources[k], new RegExp(`^images/${k}/${k}\\.svg\\?\\d{12,}$`), `${name}: ${k}`);
      const fetched = timeQueries(r.p.contentPaths('/images/').filter((u) => u.includes('?')));
      assert.deepEqual(fetched.map((f) => f.path).sort(), KEYS.map((k) => `/images/${k}/${k}.svg`).sort(), name);
      assert.ok(fetched.every((f) => f.stamped), name);
      assert.deepEqual(r.p.serverPaths('/images/'), [], name);
    } finally {
      await r.p.close();
    }
  }
});

test('art the server cannot give stays unloaded; a key the preset leaves out takes its default', async () => {
  const preset = {
    pieces: {
      bear: { svgFile: '/images/bear/bear.svg' },
      dragon: { svgFile: '/images/dragon/gone.svg' },
      judge: { svgFile: '/images/judge/broken.svg' },
      cruiser: { svgFile: '' },
    },
  };
  const r = await loadArt({
    '/presets/piece-config.json': jsonRoute(preset),
    '/images/bear/bear.svg': fileRoute('images/bear/bear.svg'),
    '/images/judge/broken.svg': { body: '<!DOCTYPE html><html><body>root</body></html>', type: 'image/svg+xml' },
  });
  try {
    assert.deepEqual(r.loaded, KEYS.filter((k) => k !== 'dragon' && k !== 'judge'));
    assert.match(r.sources.cruiser, /^images\/cruiser\/cruiser\.svg\?\d+$/);
    assert.match(r.sources.cannon, /^images\/cannon\/cannon\.svg\?\d+$/);
    assert.match(r.sources.dragon, /^\/images\/dragon\/gone\.svg\?\d+$/);
    assert.deepEqual(r.p.errors, []);
  } finally {
    await r.p.close();
  }
});

test('a preset address off the page\'s origin is refused and that art stays unloaded', async () => {
  const elsewhere = await startRouteServer();
  try {
    const own = env.content.origin;
    const preset = {
      pieces: {
        bear: { svgFile: `${elsewhere.origin}/images/bear/bear.svg` },
        dragon: { svgFile: `//${new URL(elsewhere.origin).host}/images/dragon/dragon.svg` },
        judge: { svgFile: `${env.server.origin}/images/judge/judge.svg` },
        cruiser: { svgFile: 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg"/>' },
        cannon: { svgFile: `${own}/images/cannon/cannon.svg` },
        highlight: { svgFile: 'images/highlight/highlight.svg' },
        killindicator: { svgFile: '/images/killindicator/killindicator.svg' },
      },
    };
    elsewhere.setRoutes({ '/images/bear/bear.svg': fileRoute('images/bear/bear.svg'), '/images/dragon/dragon.svg': fileRoute('images/dragon/dragon.svg') });
    const r = await loadArt({
      '/presets/piece-config.json': jsonRoute(preset),
      '/images/judge/judge.svg': fileRoute('images/judge/judge.svg'),
      '/images/killindicator/killindicator.svg': fileRoute('images/killindicator/killindicator.svg'),
    });
    try {
      assert.deepEqual(r.loaded, KEYS.filter((k) => !['bear', 'dragon', 'judge', 'cruiser'].includes(k)));
      for (const k of ['bear', 'dragon', 'judge', 'cruiser']) assert.equal(r.sources[k], null, k);
      assert.match(r.sources.cannon, new RegExp(`^${own}/images/cannon/cannon\\.svg\\?\\d{12,}$`));
      assert.match(r.sources.highlight, /^images\/highlight\/highlight\.svg\?\d{12,}$/);
      assert.deepEqual(elsewhere.requestsOf(r.p), [], 'no other host is asked');
      assert.deepEqual(r.p.serverPaths('/images/').map((u) => u.split('?')[0]), ['/images/killindicator/killindicator.svg'],
        'the game server only through the fetch bridge');
      assert.ok(r.p.contentPaths('/images/cannon/cannon.svg?').length === 1 && r.p.contentPaths('/images/highlight/highlight.svg?').length === 1);
    } finally {
      await r.p.close();
    }
  } finally {
    await elsewhere.close();
  }
});
