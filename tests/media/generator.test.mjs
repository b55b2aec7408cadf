// tools/generate-media rebuilds the committed media byte for byte, and cleans up after itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

import { CONTENT, REPO } from './expected.mjs';

const GENERATOR = path.join(REPO, 'tools', 'generate-media');
const MEDIA = ['sfx', 'fonts', 'images', 'avatars'];
const PRESETS = ['sound-config.json', 'piece-config.json', 'avatar-config.json', 'menu-config.json', 'font-config.json'];

function files(root, rel) {
  const dir = path.join(root, rel);
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const child = `${rel}/${e.name}`;
    return e.isDirectory() ? files(root, child) : [child];
  });
}

const generated = (root) => [...MEDIA.flatMap((m) => files(root, m)), ...PRESETS.map((p) => `presets/${p}`)].sort();

test('a fresh run reproduces the committed media and presets byte for byte', { timeout: 300_000 }, () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'media-gen-'));
  try {
    // Left-overs of an earlier run in a media folder go; files beside the media stay.
    fs.mkdirSync(path.join(out, 'sfx', 'stale'), { recursive: true });
    fs.writeFileSync(path.join(out, 'sfx', 'stale', 'gone1.wav'), 'old');
    fs.mkdirSync(path.join(out, 'fonts'));
    fs.writeFileSync(path.join(out, 'fonts', 'old.woff2'), 'old');
    fs.writeFileSync(path.join(out, 'tesmor.html'), 'page');
    fs.mkdirSync(path.join(out, 'presets'), { recursive: true });
    fs.writeFileSync(path.join(out, 'presets', 'board-config.json'), '{}');

    const run = spawnSync(GENERATOR, [out, '--jobs', '3'], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, /removed stale sfx\/stale\/gone1\.wav/);
    assert.match(run.stdout, /removed stale fonts\/old\.woff2/);

    const expected = generated(CONTENT);
    assert.deepEqual(generated(out), expected);
    assert.equal(expected.length, 60 + 22 + 30 + 11 + PRESETS.length);
    const differing = expected.filter((rel) => !fs.readFileSync(path.join(out, rel)).equals(fs.readFileSync(path.join(CONTENT, rel))));
    assert.deepEqual(differing, [], 'files that differ from game-src');

    assert.equal(fs.existsSync(path.join(out, 'sfx', 'stale')), false, 'emptied folder removed');
    assert.equal(fs.readFileSync(path.join(out, 'tesmor.html'), 'utf8'), 'page');
    assert.equal(fs.readFileSync(path.join(out, 'presets', 'board-config.json'), 'utf8'), '{}');
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});

test('without the font packages the generator stops before writing anything', () => {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'media-gen-')), 'content');
  const run = spawnSync(GENERATOR, [out, '--node-modules', path.join(out, 'nowhere')], { encoding: 'utf8' });
  assert.equal(run.status, 2);
  assert.match(run.stderr, /font package @fontsource\/audiowide is not installed .* \(run npm ci\)/);
  assert.equal(fs.existsSync(out), false);
});
