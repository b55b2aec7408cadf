#!/usr/bin/env node
// The update client's search for the offered version in the release notes, on 4 MiB notes, in
// headless Chromium: median of N runs per kind of notes, against a plain linear pass over the
// same text (`indexOf` of a character it does not hold) measured in the same page. Run by hand,
// never by the tests:
//
//   node bench/page/version-scan.mjs [--runs N]
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const root = resolve(new URL('../..', import.meta.url).pathname);
const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 15;
if (!Number.isInteger(runs) || runs < 1) throw new Error('--runs needs a positive whole number');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><title>bench</title>');
  await page.addScriptTag({ content: readFileSync(resolve(root, 'game-src/tesmor_modules/updater.js'), 'utf8') });
  const rows = await page.evaluate((runs) => {
    const size = 4 * 1048576;
    const kinds = {
      'digits': '7'.repeat(size),
      'digits, version at the end': '7'.repeat(size - 11) + ' v2.3.4-rc1',
      'digit runs ending in "."': ('9'.repeat(4094) + '.x').repeat(size / 4096),
      '"1.1.1…"': '1.'.repeat(size / 2),
      'prose, no version': 'The quick brown fox jumps over the lazy dog. '.repeat(size / 45 + 1).slice(0, size),
    };
    const median = (list) => {
      const s = list.slice().sort((a, b) => a - b);
      return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    };
    const out = [];
    let sink = 0;
    for (const [name, text] of Object.entries(kinds)) {
      const scan = [];
      const base = [];
      // Alternating the two, so both see the same state of the machine.
      for (let i = 0; i < runs; i++) {
        let t = performance.now();
        sink += TesmorUpdater._findVersion(text).length;
        scan.push(performance.now() - t);
        // The timer's resolution is 0.1 ms here: the pass is timed 20 times over.
        t = performance.now();
        for (let r = 0; r < 20; r++) sink += text.indexOf('\u0000');
        base.push((performance.now() - t) / 20);
      }
      out.push({ name, scan: median(scan), base: median(base) });
    }
    return { out, sink };
  }, runs);
  console.log(`version scan on 4 MiB notes, median of ${runs} runs (ms); baseline: indexOf over the same text`);
  for (const { name, scan, base } of rows.out) {
    console.log(`  ${name.padEnd(28)} scan ${scan.toFixed(2).padStart(8)}  baseline ${base.toFixed(2).padStart(8)}  ratio ${(scan / base).toFixed(1)}`);
  }
} finally {
  await browser.close();
}
