// The media of the web content: which entries exist, and that each has the format it claims.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import { promisify } from 'node:util';

import {
  ABSENT, AVATAR_PICTURE_SIZES, CONTENT, FONT_FILES, ICON, IMAGES, LATIN_RANGE, PIECE_KEYS, PIECE_MOVE_FOLDERS,
  REPO, RETIRED_SOUND, SFX_ENTRIES, SOUND_FOLDERS, SOUND_MAP, WAVS, WEB_FAMILIES,
} from './expected.mjs';
import { chunksOf, decodePng, jpegFrame, pngHeader, readSfnt, readSvg, readWav, samples24, zipEntries } from './formats.mjs';

const execFileAsync = promisify(execFile);
const file = (rel) => path.join(CONTENT, rel);
const read = (rel) => fs.readFileSync(file(rel));
const exists = (rel) => fs.existsSync(file(rel.split('?')[0]));

function walk(rel) {
  const out = [];
  for (const e of fs.readdirSync(file(rel), { withFileTypes: true })) {
    const child = `${rel}/${e.name}`;
    if (e.isDirectory()) out.push(...walk(child));
    else out.push(child);
  }
  return out;
}

function fontsCss() {
  const css = read('/fonts/fonts.css').toString('utf8');
  const rules = [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => {
    const body = m[1];
    const prop = (name) => (body.match(new RegExp(`(?:^|[;\\s])${name}\\s*:\\s*([^;]+);`)) || [])[1]?.trim();
    return { body, family: prop('font-family')?.replace(/^['"]|['"]$/g, ''), style: prop('font-style'),
      weight: Number(prop('font-weight')), display: prop('font-display'), range: prop('unicode-range'), src: prop('src') };
  });
  return { css, rules };
}

function avatarPreset() {
  return JSON.parse(read('/presets/avatar-config.json'));
}

const normRange = (r) => r.split(',').map((s) => s.trim().toUpperCase()).join(', ');

test('the four media folders hold exactly the catalogued entries', () => {
  const { rules } = fontsCss();
  const woff2 = [...new Set(rules.map((r) => `/fonts/${r.src.match(/url\(\s*['"]?([^)'"]+)/)[1]}`))];
  const svgAvatars = avatarPreset().avatars.map((a) => a.svgFile);
  const jpegs = walk('/avatars').filter((p) => p.endsWith('.jpg'));
  const cases = [
    ['/sfx', SFX_ENTRIES, 60],
    ['/fonts', [...FONT_FILES, ...woff2], 22],
    ['/images', [...Object.keys(IMAGES), ICON], 30],
    ['/avatars', [...svgAvatars, ...jpegs], 11],
  ];
  for (const [folder, wanted, count] of cases) {
    const found = walk(folder).sort();
    assert.deepEqual(found, [...new Set(wanted)].sort(), `entries of ${folder}`);
    assert.equal(found.length, count, `number of entries in ${folder}`);
  }
  assert.equal(jpegs.length, 3);
  for (const p of svgAvatars) assert.match(p, /^\/avatars\/[a-z0-9]+\.svg$/);
});

test('placeholders are empty and the judge-ring takes keep their stem', () => {
  for (const f of PIECE_MOVE_FOLDERS) assert.equal(read(`/sfx/${f}/.gitkeep`).length, 0, f);
  const names = fs.readdirSync(file('/sfx/judge-ring')).filter((n) => n.endsWith('.wav')).sort();
  assert.deepEqual(names, [1, 2, 3, 4, 5].map((n) => `jugdgering_take${n}.wav`));
  assert.equal(exists('/sfx/judge-ring/judgering_take1.wav'), false);
});

test('every sound is 24-bit mono integer PCM at its rate and length, in well-formed chunks', () => {
  assert.equal(WAVS.length, 51);
  for (const w of WAVS) {
    const buf = read(w.path);
    const wav = readWav(buf);
    assert.deepEqual(wav.fmt, { size: 18, formatTag: 1, channels: 1, rate: w.rate, byteRate: w.rate * 3,
      blockAlign: 3, bits: 24, extension: 0 }, w.path);
    assert.equal(wav.data.size % 3, 0, `${w.path}: whole frames`);
    const frames = wav.data.size / 3;
    assert.ok(Math.abs(frames - w.seconds * w.rate) <= 1, `${w.path}: ${frames} frames for ${w.seconds} s`);
    const tags = wav.chunks.map((c) => c.tag);
    const fmtAt = tags.indexOf('fmt ');
    const dataAt = tags.indexOf('data');
    assert.ok(fmtAt < dataAt, `${w.path}: fmt before data`);
    assert.ok(tags.slice(0, dataAt).some((t) => t !== 'fmt '), `${w.path}: chunks before the samples (${tags})`);
    assert.ok(dataAt < tags.length - 1, `${w.path}: chunks after the samples (${tags})`);
    for (const list of wav.lists) assert.match(list.type, /^[\x20-\x7e]{4}$/, `${w.path}: LIST form type`);
    const s = samples24(buf, wav.data);
    const peak = s.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    assert.ok(peak > 0.25 && peak < 1, `${w.path}: peak ${peak}`);
  }
});

test('the chunk reader rejects malformed chunk lists', () => {
  const chunk = (tag, size, body, pad = true) => {
    const head = Buffer.alloc(8);
    head.write(tag, 0, 'latin1');
    head.writeUInt32LE(size, 4);
    return Buffer.concat([head, body, pad && body.length % 2 ? Buffer.from([0]) : Buffer.alloc(0)]);
  };
  const good = Buffer.concat([chunk('JUNK', 3, Buffer.from([1, 2, 3])), chunk('abcd', 2, Buffer.from([4, 5]))]);
  assert.deepEqual(chunksOf(good, 0, good.length).map((c) => [c.tag, c.size]), [['JUNK', 3], ['abcd', 2]]);
  const cases = [
    ['overrun', chunk('JUNK', 9, Buffer.from([1, 2, 3])), /overruns/],
    ['missing pad', chunk('JUNK', 3, Buffer.from([1, 2, 3]), false), /pad byte/],
    ['non-zero pad', Buffer.concat([chunk('JUNK', 3, Buffer.from([1, 2, 3]), false), Buffer.from([7])]), /not zero/],
    ['truncated header', Buffer.concat([good, Buffer.from('LIS')]), /truncated/],
  ];
  for (const [name, buf, error] of cases) assert.throws(() => chunksOf(buf, 0, buf.length), error, name);
});

test('the takes of a folder are different performances', () => {
  const rms = (a) => Math.sqrt(a.reduce((s, v) => s + v * v, 0) / a.length);
  for (const folder of PIECE_MOVE_FOLDERS) {
    const takes = SOUND_FOLDERS[folder].files.map(([name]) => {
      const buf = read(`/sfx/${folder}/${name}`);
      return samples24(buf, readWav(buf).data);
    });
    if (folder === 'bear-move') {
      const buf = read(RETIRED_SOUND.path);
      takes.push(samples24(buf, readWav(buf).data));
    }
    for (let i = 0; i < takes.length; i++) {
      for (let j = i + 1; j < takes.length; j++) {
        const n = Math.min(takes[i].length, takes[j].length);
        const a = takes[i].subarray(0, n);
        const b = takes[j].subarray(0, n);
        const diff = rms(a.map((v, k) => v - b[k]));
        assert.ok(diff > 0.5 * Math.min(rms(a), rms(b)), `${folder}: takes ${i + 1} and ${j + 1} nearly alike`);
      }
    }
  }
});

test('guessed sound names find only the four single files', () => {
  const found = [];
  for (const [folder, count] of Object.values(SOUND_MAP)) {
    for (let n = 1; n <= count; n++) {
      const p = `/sfx/${folder}/${folder}${n}.wav`;
      if (exists(p)) found.push(p);
    }
  }
  assert.deepEqual(found.sort(), ['/sfx/countdown/countdown1.wav', '/sfx/move/move1.wav',
    '/sfx/turn-change/turn-change1.wav', '/sfx/vestra-pass/vestra-pass1.wav']);
});

test('fonts.css declares the 35 faces of the four families, one existing WOFF2 source each', () => {
  const { rules } = fontsCss();
  assert.equal(rules.length, 35);
  const seen = new Set();
  const filesOf = {};
  for (const r of rules) {
    assert.equal(r.display, 'swap', r.body);
    assert.ok(r.range && /^U\+[0-9A-F?-]+(\s*,\s*U\+[0-9A-F?-]+)*$/i.test(r.range), `unicode-range in ${r.body}`);
    const m = r.src.match(/^url\(\s*([^)'"\s]+)\s*\)\s*format\(\s*"woff2"\s*\)$/);
    assert.ok(m, `single woff2 source: ${r.src}`);
    const fam = WEB_FAMILIES[r.family];
    assert.ok(fam, `known family ${r.family}`);
    assert.match(m[1], new RegExp(`^${fam.prefix}-[0-9a-z]+\\.woff2$`));
    assert.ok(exists(`/fonts/${m[1]}`), m[1]);
    const key = `${r.family}|${r.style}|${r.weight}|${normRange(r.range)}`;
    assert.ok(!seen.has(key), `duplicate face ${key}`);
    seen.add(key);
    (filesOf[r.family] ||= new Map()).set(m[1], [...(filesOf[r.family]?.get(m[1]) || []), `${r.style} ${r.weight}`]);
  }
  for (const [family, fam] of Object.entries(WEB_FAMILIES)) {
    const faces = rules.filter((r) => r.family === family);
    assert.equal(faces.length, fam.faces.length * fam.subsets.length, family);
    for (const [style, weight] of fam.faces) {
      assert.equal(faces.filter((r) => r.style === style && r.weight === weight).length, fam.subsets.length,
        `${family} ${style} ${weight}`);
    }
    assert.equal(filesOf[family].size, fam.files, `${family} files`);
    assert.ok(faces.some((r) => normRange(r.range) === LATIN_RANGE), `${family} latin subset`);
  }
  // The variable files serve all three weights of their subset.
  for (const family of ['JetBrains Mono', 'Crimson Pro']) {
    const uprights = [...filesOf[family].values()].filter((faces) => faces[0].startsWith('normal'));
    for (const faces of uprights) assert.deepEqual(faces, ['normal 400', 'normal 600', 'normal 700'], family);
  }
});

test('the open families are the published files of their npm packages', () => {
  const { rules } = fontsCss();
  for (const [family, fam] of Object.entries(WEB_FAMILIES)) {
    const published = new Set(fam.packages.flatMap((pkg) => {
      const dir = path.join(REPO, 'node_modules', pkg, 'files');
      return fs.readdirSync(dir).filter((n) => n.endsWith('.woff2')).map((n) => fs.readFileSync(path.join(dir, n)).toString('base64'));
    }));
    for (const r of rules.filter((x) => x.family === family)) {
      const name = r.src.match(/url\(\s*([^)\s]+)\s*\)/)[1];
      assert.ok(published.has(read(`/fonts/${name}`).toString('base64')), `${name} is a file of ${fam.packages}`);
    }
  }
});

test('every font passes the OpenType sanitizer', () => {
  const fonts = walk('/fonts').filter((p) => /\.(woff2|ttf)$/.test(p));
  assert.equal(fonts.length, 19);
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'media-ots-')), 'out.ttf');
  for (const f of fonts) {
    const r = spawnSync('ots-sanitize', [file(f), out], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${f}: ${r.stdout}${r.stderr}`);
  }
});

test('ArcadeFont is a monospaced 67-glyph face mapping the 92 characters', () => {
  const font = readSfnt(read('/fonts/ArcadeFont.ttf'));
  assert.equal(font.numGlyphs, 67);
  assert.equal(font.unitsPerEm, 1000);
  assert.equal(font.fontRevision, 1);
  assert.ok(font.advances.every((a) => a === 1000), 'every advance 1000');
  assert.equal(font.names[1], 'ArcadeFont');
  assert.equal(font.names[2], 'Regular');
  assert.match(font.names[5], /^Version 1\.0/);
  const mapped = [...font.cmap.keys()].sort((a, b) => a - b);
  const expected = [];
  for (let c = 0x20; c <= 0x7d; c++) if (c !== 0x5c && c !== 0x60) expected.push(c);
  assert.deepEqual(mapped, expected);
  assert.equal(new Set(font.cmap.values()).size, 66, 'distinct glyphs besides .notdef');
  for (let c = 0x61; c <= 0x7a; c++) assert.equal(font.cmap.get(c), font.cmap.get(c - 0x20), String.fromCharCode(c));
  // Everything but the space is drawn with outlines; no glyph is composite.
  for (const [c, g] of font.cmap) {
    if (c === 0x20) assert.equal(font.contours[g], 0, 'space has no outline');
    else assert.ok(font.contours[g] > 0, `U+${c.toString(16)} has contours`);
  }
  assert.ok(font.contours[0] > 0, '.notdef is drawn');
});

test('ArcadeFont.woff2 holds the same font as the TrueType file', () => {
  const script = `
import json, sys
from fontTools.ttLib import TTFont
a, b = TTFont(sys.argv[1]), TTFont(sys.argv[2])
ga, gb = a['glyf'], b['glyf']
same = a.getGlyphOrder() == b.getGlyphOrder() and a.getBestCmap() == b.getBestCmap() and all(
    ga[g].getCoordinates(ga)[0] == gb[g].getCoordinates(gb)[0] and a['hmtx'][g] == b['hmtx'][g]
    for g in a.getGlyphOrder())
print(json.dumps({"flavor": b.flavor, "same": same, "glyphs": len(b.getGlyphOrder())}))
`;
  const out = execFileSync('/usr/bin/python3', ['-c', script, file('/fonts/ArcadeFont.ttf'), file('/fonts/ArcadeFont.woff2')],
    { encoding: 'utf8' });
  assert.deepEqual(JSON.parse(out), { flavor: 'woff2', same: true, glyphs: 67 });
});

test('the ZIP holds one member, the TrueType file', () => {
  const entries = zipEntries(read('/fonts/ArcadeFont.ttf.zip'));
  assert.deepEqual(entries.map((e) => e.name), ['ArcadeFont.ttf']);
  assert.ok(entries[0].data.equals(read('/fonts/ArcadeFont.ttf')));
  assert.equal(entries[0].size, read('/fonts/ArcadeFont.ttf').length);
});

const ALL_SVGS = () => [
  ...Object.entries(IMAGES),
  ...avatarPreset().avatars.map((a) => [a.svgFile, { box: '0 0 283.4 283.4', avatar: true }]),
  ['/fonts/ArcadeFont-0.svg', { box: '0 0 1000 1000', colours: ['#000000'] }],
];

test('every drawing has its view box and draws only stroked outlines in its colours', () => {
  let grey = 0;
  for (const [p, want] of ALL_SVGS()) {
    const svg = readSvg(read(p).toString('utf8'));
    assert.equal(svg.viewBox, want.box, `${p} view box`);
    assert.ok(svg.shapes.length > 0, `${p} has shapes`);
    const colours = new Set();
    for (const s of svg.shapes) {
      const fill = (s.fill || '').toUpperCase();
      assert.ok(fill === 'NONE' || (want.fills || []).includes(fill), `${p}: <${s.tag}> filled with ${s.fill}`);
      assert.ok(s.stroke && s.stroke !== 'none', `${p}: <${s.tag}> unstroked`);
      colours.add(s.stroke.toUpperCase());
      if (want.width) assert.equal(Number(s.strokeWidth), want.width, `${p} stroke width`);
    }
    if (want.avatar) {
      assert.equal(colours.size, 1, `${p} one colour`);
      if (colours.has('#5D5D5D')) grey++;
      else assert.deepEqual([...colours], ['#000000'], p);
    } else if (want.colourCount) {
      assert.equal(colours.size, want.colourCount, `${p} colours`);
    } else {
      assert.deepEqual([...colours].sort(), [...want.colours].sort(), `${p} colours`);
    }
  }
  assert.equal(grey, 1, 'one grey avatar');
});

// Renders an SVG with rsvg-convert: where its ink (alpha above 10 %) lies.
async function render(p, size = 200) {
  const { stdout } = await execFileAsync('rsvg-convert',
    ['-w', String(size), '-h', String(size), '--keep-aspect-ratio', '-f', 'png', file(p)],
    { encoding: 'buffer', maxBuffer: 64 << 20 });
  const { width, height, rgba } = decodePng(stdout);
  const inked = (x, y) => rgba[(y * width + x) * 4 + 3] > 25;
  let count = 0;
  let top = height;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (!inked(x, y)) continue;
      count++;
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  const columnsInRows = (y0, y1) => {
    const xs = [];
    for (let y = y0; y < Math.min(y1, height); y++) for (let x = 0; x < width; x++) if (inked(x, y)) xs.push(x);
    return xs;
  };
  return { width, height, ink: count / (width * height), top, bottom, columnsInRows };
}

test('every drawing renders with visible ink', async () => {
  const rendered = await Promise.all(ALL_SVGS().map(async ([p]) => [p, await render(p)]));
  for (const [p, { ink }] of rendered) assert.ok(ink > 0.002, `${p} renders something (${ink})`);
});

test('the attack arrows point up with the tip at the top edge', async () => {
  const arrows = Object.entries(IMAGES).filter(([, s]) => s.arrow);
  assert.equal(arrows.length, 2);
  for (const [p] of arrows) {
    const { width, top, bottom, columnsInRows } = await render(p, 200);
    assert.ok(top <= 12, `${p}: ink starts ${top} px below the top`);
    assert.ok(bottom - top >= 150, `${p}: the arrow spans the height`);
    // The topmost rows of ink are a narrow tip in the middle, not a wide edge.
    const xs = columnsInRows(top, top + 6);
    const left = Math.min(...xs);
    const right = Math.max(...xs);
    assert.ok(right - left < 40, `${p}: tip ${right - left} px wide`);
    assert.ok(Math.abs((left + right) / 2 - width / 2) < 12, `${p}: tip centred at ${(left + right) / 2}`);
    // Further down the head widens into barbs.
    const lower = columnsInRows(top + 40, top + 46);
    assert.ok(Math.max(...lower) - Math.min(...lower) > 2 * (right - left), `${p}: head widens below the tip`);
  }
});

test('newbear.svg has the bytes of bear.svg', () => {
  assert.ok(read('/images/bear/newbear.svg').equals(read('/images/bear/bear.svg')));
});

test('the icon is a 1024 x 1024 8-bit RGBA PNG and the pictures are baseline three-component JPEGs', () => {
  assert.deepEqual(pngHeader(read(ICON)), { width: 1024, height: 1024, bitDepth: 8, colourType: 6, interlace: 0 });
  const sizes = [];
  for (const p of walk('/avatars').filter((x) => x.endsWith('.jpg'))) {
    const frame = jpegFrame(read(p));
    assert.equal(frame.marker, 0xc0, `${p} baseline`);
    assert.equal(frame.components, 3, `${p} components`);
    sizes.push([frame.width, frame.height]);
  }
  const key = (s) => s.map(([w, h]) => `${w}x${h}`).sort();
  assert.deepEqual(key(sizes), key(AVATAR_PICTURE_SIZES));
});

test('the header readers refuse what they cannot read', () => {
  const cases = [
    ['PNG from JPEG bytes', () => pngHeader(Buffer.from([0xff, 0xd8, 0xff, 0xd9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]))],
    ['JPEG from PNG bytes', () => jpegFrame(read(ICON))],
    ['JPEG without a frame', () => jpegFrame(Buffer.from([0xff, 0xd8, 0xff, 0xd9]))],
    ['ZIP without a directory', () => zipEntries(Buffer.alloc(64))],
    ['WAV with a wrong RIFF size', () => {
      const b = Buffer.from(read('/sfx/move/move1.wav'));
      b.writeUInt32LE(b.length, 4);
      return readWav(b);
    }],
  ];
  for (const [name, f] of cases) assert.throws(f, Error, name);
});

test('the sound preset lists every sound but the retired take, by path, at full volume', () => {
  const preset = JSON.parse(read('/presets/sound-config.json'));
  const byFolder = new Map(preset.categories.map((c) => [c.name, c]));
  let listed = 0;
  for (const [folder, { files }] of Object.entries(SOUND_FOLDERS)) {
    const cat = byFolder.get(folder);
    assert.ok(cat, folder);
    assert.equal(cat.id, folder);
    assert.deepEqual(cat.files.map((f) => [f.name, f.path, f.volume]),
      files.map(([name]) => [name, `/sfx/${folder}/${name}`, 100]), folder);
    listed += cat.files.length;
  }
  assert.equal(listed, 50);
  assert.deepEqual(byFolder.get('supernova'), { id: 'supernova', name: 'supernova', files: [] });
  assert.equal(preset.categories.length, Object.keys(SOUND_FOLDERS).length + 1);
  assert.ok(!JSON.stringify(preset).includes('/old/'));
});

test('the piece, avatar, menu and font presets name what the page expects', () => {
  const pieces = JSON.parse(read('/presets/piece-config.json')).pieces;
  assert.deepEqual(Object.keys(pieces).sort(), [...PIECE_KEYS, 'vestra'].sort());
  for (const key of PIECE_KEYS) assert.equal(pieces[key].svgFile, `/images/${key}/${key}.svg`);
  assert.equal(pieces.vestra.svgFile, '/images/vestra/vestra.svg');

  const avatars = avatarPreset();
  assert.equal(avatars.avatars.length, 8);
  const ids = avatars.avatars.map((a) => a.id);
  for (const a of avatars.avatars) {
    assert.match(a.id, /^[a-z0-9]+$/);
    assert.equal(a.svgFile, `/avatars/${a.id}.svg`);
    assert.ok(typeof a.name === 'string' && a.name.length > 0);
  }
  assert.equal(new Set(ids).size, 8);
  assert.ok(ids.includes(avatars.defaultAvatarId) && ids.includes(avatars.botAvatarId));
  assert.notEqual(avatars.defaultAvatarId, avatars.botAvatarId);

  const menu = JSON.parse(read('/presets/menu-config.json'));
  const defaults = { panelToggle: '/images/panel-toggle/arrow.svg', chatNotify: '/images/chat-notify/notify.svg',
    challengeIcon: '/images/lobby-icons/challenge.svg', watchIcon: '/images/lobby-icons/watch.svg',
    blockedIcon: '/images/lobby-icons/blocked.svg' };
  for (const [key, url] of Object.entries(defaults)) assert.equal(menu[key].url, url, key);
  assert.ok(avatars.avatars.some((a) => a.svgFile === menu.splashLogo.url), 'splash logo is an avatar file');
  assert.deepEqual(menu.socials.items.map((i) => i.svgFile), ['/images/socials/discord.svg']);

  const roles = JSON.parse(read('/presets/font-config.json')).roles;
  assert.deepEqual(Object.fromEntries(Object.entries(roles).map(([k, v]) => [k, v.family])), {
    ui: "'ArcadeFont', monospace", title: "'ArcadeFont', monospace", buttons: "'ArcadeFont', monospace",
    panel: "'VT323', monospace",
  });
});

test('every path a shipped preset names is in the content, except the one left out on purpose', () => {
  const named = new Set();
  const collect = (v) => {
    if (typeof v === 'string' && /^\/(sfx|images|avatars|fonts)\//.test(v)) named.add(v);
    else if (v && typeof v === 'object') Object.values(v).forEach(collect);
  };
  for (const p of ['sound', 'piece', 'avatar', 'menu', 'font']) collect(JSON.parse(read(`/presets/${p}-config.json`)));
  assert.ok(named.size >= 50 + 13 + 8 + 6, `${named.size} paths named`);
  const missing = [...named].filter((p) => !exists(p)).sort();
  assert.deepEqual(missing, ABSENT);
  for (const p of ABSENT) assert.equal(exists(p), false, `${p} stays absent`);
});
