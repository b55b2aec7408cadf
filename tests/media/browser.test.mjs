// The media as the web platform of a real browser reads them: audio decoding and font faces.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { startServer } from '../support/test-server.mjs';
import { CONTENT, WAVS } from './expected.mjs';
import { decodeSoundsInPage, checkDecodedSounds } from './decoding.mjs';

const TYPES = { '.css': 'text/css', '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.wav': 'audio/wav', '.html': 'text/html' };
const PROBE = '<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="/fonts/fonts.css"><body></body>';

let server;
let origin;
let browser;
let page;

before(async () => {
  server = await startServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (pathname === '/probe.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end(PROBE);
      return;
    }
    const target = path.resolve(CONTENT, '.' + pathname);
    if (!target.startsWith(CONTENT + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const data = await fs.readFile(target);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(target)] || 'application/octet-stream' }).end(data);
    } catch {
      res.writeHead(404).end();
    }
  });
  origin = server.origin;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'],
  });
  page = await browser.newPage();
  await page.goto(`${origin}/probe.html`);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('every sound decodes with the browser audio decoder at its rate and length', async () => {
  const decoded = await page.evaluate(decodeSoundsInPage, WAVS);
  checkDecodedSounds(decoded);
});

test('every face of fonts.css loads in the browser', async () => {
  const faces = await page.evaluate(async () => {
    await document.fonts.ready;
    const list = [...document.fonts];
    return Promise.all(list.map(async (f) => {
      try {
        await f.load();
      } catch {
        // status says failed
      }
      return { family: f.family.replace(/^"|"$/g, ''), style: f.style, weight: f.weight, status: f.status };
    }));
  });
  assert.equal(faces.length, 35);
  for (const f of faces) assert.equal(f.status, 'loaded', JSON.stringify(f));
  const families = [...new Set(faces.map((f) => f.family))].sort();
  assert.deepEqual(families, ['Audiowide', 'Crimson Pro', 'JetBrains Mono', 'VT323']);
});

test('ArcadeFont renders as a monospaced face of filled outlines, lower case as capitals', async () => {
  for (const file of ['/fonts/ArcadeFont.woff2', '/fonts/ArcadeFont.ttf']) {
    const r = await page.evaluate(async (url) => {
      const face = new FontFace('ArcadeProbe', `url(${url})`);
      await face.load();
      document.fonts.add(face);
      const canvas = document.createElement('canvas');
      canvas.width = 200;
      canvas.height = 200;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      const draw = (text) => {
        ctx.clearRect(0, 0, 200, 200);
        ctx.font = '100px ArcadeProbe';
        ctx.fillStyle = '#000';
        ctx.fillText(text, 20, 150);
        const px = ctx.getImageData(0, 0, 200, 200).data;
        const alpha = [];
        for (let i = 3; i < px.length; i += 4) alpha.push(px[i]);
        return alpha;
      };
      ctx.font = '100px ArcadeProbe';
      const widths = ['TESMOR 0', 'iiii iii', 'W{|}_!?.'].map((t) => ctx.measureText(t).width);
      const upper = draw('H');
      const lower = draw('h');
      const solid = upper.filter((a) => a === 255).length;
      const edges = upper.filter((a) => a > 0 && a < 255).length;
      const o = draw('O');
      // Drawn at x 20, baseline 150, 100 px: the left stem is at x 40, the hole around x 70.
      const hole = o[100 * 200 + 70];
      const ring = o[100 * 200 + 40];
      document.fonts.delete(face);
      return { widths, same: upper.every((a, i) => a === lower[i]), solid, edges, hole, ring };
    }, file);
    for (const w of r.widths) assert.ok(Math.abs(w - 800) < 0.01, `${file}: eight characters, eight em (${w})`);
    assert.ok(r.same, `${file}: h draws as H`);
    assert.ok(r.solid > 2 * r.edges, `${file}: strokes are filled, not hairlines (${r.solid} solid, ${r.edges} edge pixels)`);
    assert.equal(r.hole, 0, `${file}: O has a hole`);
    assert.equal(r.ring, 255, `${file}: O's stem is solid`);
  }
});
