// The sound engine (tesmor_modules/sfx.js, _tesmorSFX) on the game page, the content served as
// the shell serves it and the presets coming from the game server through the fetch bridge: what
// it fetches at load with the shipped preset and without one, that decoding waits for the audio
// context, the preset's matching rules, and playMove's choice of sound for each kind of move.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { useMediaPages, readPreset, fileRoute, jsonRoute, CONTENT_DIR } from './media-support.mjs';
import { SOUND_MAP } from '../media/expected.mjs';

const LOG_LINE = '[SFX] Could not load sound-config.json';
const PRESET_PATH = '/presets/sound-config.json';
const GUESSABLE = {
  move: ['/sfx/move/move1.wav'],
  turnChange: ['/sfx/turn-change/turn-change1.wav'],
  countdown: ['/sfx/countdown/countdown1.wav'],
  vestraPass: ['/sfx/vestra-pass/vestra-pass1.wav'],
};
const UNNAMED = ['select', 'supernova', 'capture', 'vestraPickup', 'victory', 'surrender', 'myTurn', 'missTurn', 'click', 'error'];

// FNV-1a over the bytes: the same function runs in the page and here.
function fingerprint(bytes) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
  return h;
}

// Records, for every buffer source started, the fingerprint of the file it was decoded from
// and its length; the gain nodes made; the first bytes of every answer handed to the decoder;
// and the context's suspend and resume calls. Runs before the page's scripts.
function audioSpy(fingerprintSource) {
  const fingerprintOf = new Function('return ' + fingerprintSource)();
  const played = [];
  const gains = [];
  const decodes = [];
  const calls = [];
  window.__audio = { played, gains, decodes, calls };
  for (const name of ['suspend', 'resume']) {
    const original = AudioContext.prototype[name];
    AudioContext.prototype[name] = function (...args) {
      calls.push(name);
      return original.apply(this, args);
    };
  }
  const sizes = new WeakMap();
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (bytes, ok, fail) {
    decodes.push(String.fromCharCode(...new Uint8Array(bytes, 0, Math.min(12, bytes.byteLength))));
    const size = fingerprintOf(new Uint8Array(bytes));
    const onOk = ok && ((buf) => { sizes.set(buf, size); ok(buf); });
    const p = decode.call(this, bytes, onOk, fail);
    return p && p.then((buf) => { sizes.set(buf, size); return buf; });
  };
  const createGain = BaseAudioContext.prototype.createGain;
  BaseAudioContext.prototype.createGain = function () {
    const g = createGain.call(this);
    gains.push(g);
    return g;
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    played.push({ size: sizes.get(this.buffer), ms: this.buffer.duration * 1000 });
    return start.apply(this, args);
  };
}

let env;
let sizeToPath;
env = useMediaPages(async () => {
  // Every sound file has a fingerprint of its own, which tells which one played.
  sizeToPath = new Map();
  const walk = async (dir) => {
    for (const e of await fs.readdir(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) await walk(p);
      else if (e.name.endsWith('.wav')) {
        const size = fingerprint(await fs.readFile(p));
        assert.ok(!sizeToPath.has(size), `two sound files with one fingerprint: ${p}`);
        sizeToPath.set(size, '/' + path.relative(CONTENT_DIR, p));
      }
    }
  };
  await walk(path.join(CONTENT_DIR, 'sfx'));
});

async function openWith(route, extra = {}, options = {}) {
  env.server.setRoutes({ [PRESET_PATH]: route, ...extra });
  const p = await env.open({ initScripts: [{ fn: audioSpy, arg: fingerprint.toString() }], ...options });
  await p.page.evaluate(() => window._tesmorSFX.loaded());
  return p;
}

function decodedSet(page) {
  return page.evaluate(async () => {
    window._tesmorSFX.unlock();
    return window._tesmorSFX.decoded();
  });
}

function nonEmpty(perEvent) {
  return Object.fromEntries(Object.entries(perEvent).filter(([, list]) => list.length));
}

test('SOUND_MAP: the 24 events with their folders, extension and counts', async () => {
  const p = await env.open({ serverUrl: false });
  try {
    const map = await p.page.evaluate(() => window._tesmorSFX.SOUND_MAP);
    const expected = Object.fromEntries(Object.entries(SOUND_MAP).map(([ev, [folder, count]]) => [ev, { folder, ext: 'wav', count }]));
    assert.deepEqual(map, expected);
    assert.equal(Object.keys(map).length, 24);
  } finally {
    await p.close();
  }
});

test('with the shipped preset the 50 listed files load and the unnamed events guess and stay silent', async () => {
  const preset = await readPreset('sound-config.json');
  const p = await openWith(fileRoute('presets/sound-config.json'));
  try {
    const listed = preset.categories.flatMap((c) => c.files.map((f) => f.path));
    assert.equal(listed.length, 50);
    const sfx = p.contentPaths('/sfx/');
    const guessed = UNNAMED.flatMap((ev) => {
      const folder = ev === 'myTurn' ? 'myturn' : ev === 'missTurn' ? 'missturn' : ev.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
      return Array.from({ length: 10 }, (_, i) => `/sfx/${folder}/${folder}${i + 1}.wav`);
    });
    assert.deepEqual([...sfx].sort(), [...listed, ...guessed].sort(), 'each path fetched once, from the page\'s own content');
    assert.deepEqual(p.serverPaths('/sfx/'), [], 'no sound goes to the game server');
    assert.deepEqual(p.serverPaths('/presets/sound'), [PRESET_PATH]);

    // Fetched but not decoded: there is no audio context before the first touch.
    const before = await p.page.evaluate(() => ({ ctx: window._tesmorSFX.context === null, has: window._tesmorSFX.has('move') }));
    assert.equal(before.ctx, true);
    assert.equal(before.has, false);

    await p.page.mouse.click(5, 5);
    const summary = await p.page.evaluate(() => window._tesmorSFX.context !== null && window._tesmorSFX.decoded());
    assert.equal(summary.decoded, 50);
    const expected = {};
    for (const c of preset.categories) {
      if (!c.files.length) continue;
      const ev = Object.entries(await p.page.evaluate(() => window._tesmorSFX.SOUND_MAP)).find(([, m]) => m.folder === c.name)[0];
      expected[ev] = c.files.map((f) => f.path);
    }
    assert.deepEqual(nonEmpty(summary.perEvent), expected);
    for (const ev of UNNAMED) assert.deepEqual(summary.perEvent[ev], [], `${ev} stays silent`);
    const decodes = await p.page.evaluate(() => window.__audio.decodes);
    assert.equal(decodes.length, 50, 'the 100 answers of markup never reach the decoder');
    assert.deepEqual(decodes.filter((head) => !/^RIFF....WAVE$/s.test(head)), []);
    assert.deepEqual(p.consoleLines.filter((l) => l.text === LOG_LINE), []);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('without a usable preset only the four guessable files load; failures log the line', async () => {
  const rows = [
    // [case, route of the preset, logged]
    ['non-OK answer', { status: 404, body: 'no' }, false],
    ['server error', { status: 500, body: 'down' }, false],
    ['failed request', { abort: true }, true],
    ['unreadable JSON', { body: '{"categories": [', type: 'application/json' }, true],
    ['JSON without categories', jsonRoute({ sounds: [] }), true],
  ];
  for (const [name, route, logged] of rows) {
    const p = await openWith(route);
    try {
      const sfx = p.contentPaths('/sfx/');
      assert.equal(sfx.length, 1 + 4 + 22 * 10, `${name}: every event guesses`);
      assert.ok(sfx.includes('/sfx/explosion/explosion4.wav') && !sfx.includes('/sfx/explosion/explosion5.wav'), name);
      const summary = await decodedSet(p.page);
      assert.deepEqual(nonEmpty(summary.perEvent), GUESSABLE, name);
      assert.equal(await p.page.evaluate(() => window.__audio.decodes.length), 4, `${name}: only the sounds are decoded`);
      const lines = p.consoleLines.filter((l) => l.text === LOG_LINE);
      assert.equal(lines.length, logged ? 1 : 0, `${name}: log line`);
      assert.deepEqual(p.errors, [], name);
    } finally {
      await p.close();
    }
  }
});

test('preset rules: category by name or id, the first match wins, default path and volume', async () => {
  const preset = {
    categories: [
      { id: 'x', name: 'move', files: [{ name: 'move1.wav', volume: 40 }] },
      { id: 'turn-change', name: 'Turn', files: [{ name: 'a.wav', path: '/sfx/turn-change/turn-change1.wav' }] },
      { id: 'turn-change', name: 'turn-change', files: [{ path: '/sfx/countdown/countdown1.wav' }] },
      { id: 'countdown', files: [] },
      { name: 'bear-move', files: [{ path: 'https://elsewhere.invalid/x.wav' }, { path: '/sfx/bear-move/bear1node_take2.wav', volume: 'loud' }] },
    ],
  };
  const p = await openWith(jsonRoute(preset));
  try {
    const summary = await decodedSet(p.page);
    assert.deepEqual(nonEmpty(summary.perEvent), {
      move: ['/sfx/move/move1.wav'],
      turnChange: ['/sfx/turn-change/turn-change1.wav'],
      countdown: ['/sfx/countdown/countdown1.wav'],
      bearMove: ['/sfx/bear-move/bear1node_take2.wav'],
      vestraPass: ['/sfx/vestra-pass/vestra-pass1.wav'],
    });
    const gains = await p.page.evaluate(() => {
      localStorage.setItem('vestra-sfx-volume', '50');
      const out = [];
      for (const ev of ['move', 'bearMove']) {
        window._tesmorSFX.play(ev);
        out.push(Math.round(window.__audio.gains[window.__audio.gains.length - 1].gain.value * 1000) / 1000);
      }
      return out;
    });
    assert.deepEqual(gains, [0.2, 0.5], 'file volume in percent times the player\'s volume; a non-number is 100');
  } finally {
    await p.close();
  }
});

// Boards before the move, the move, the event it picks and the folder of the sound that plays.
const P = (type, extra = {}) => ({ type, player: 'player1', hasMoved: true, player1Vestra: false, player2Vestra: false, ...extra });
const MOVES = [
  ['no piece on the from node', {}, 'r1-s0', 'r2-s0', 'move', 'move'],
  ...['bear', 'dragon', 'judge', 'cannon', 'cruiser'].map((type) =>
    [`${type} carrying its Vestra leaves the hub`, { center: P(type, { player1Vestra: true }) }, 'center', 'r1-s4', 'supernova', 'move']),
  ['cruiser carrying the enemy Vestra leaves the hub', { center: P('cruiser', { player2Vestra: true }) }, 'center', 'r2-s4', 'supernova', 'move'],
  ['cruiser carrying its Vestra moves elsewhere than from the hub', { 'r2-s3': P('cruiser', { player1Vestra: true }) }, 'r2-s3', 'r2-s9', 'cruiserRing', 'cruiser-ring'],
  ['bear carrying the enemy Vestra steps onto the hub', { 'r1-s0': P('bear', { player2Vestra: true }) }, 'r1-s0', 'center', 'bearMove', 'bear-move'],
  ['judge steps along its ring', { 'r3-s0': P('judge') }, 'r3-s0', 'r3-s1', 'judgeRing', 'judge-ring'],
  ['judge steps along its ring across line 0', { 'r3-s0': P('judge') }, 'r3-s0', 'r3-s15', 'judgeRing', 'judge-ring'],
  ['judge moves outwards', { 'r3-s0': P('judge') }, 'r3-s0', 'r4-s0', 'judgeLine', 'judge-line'],
  ['judge moves far along its ring', { 'r3-s0': P('judge') }, 'r3-s0', 'r3-s3', 'judgeLine', 'judge-line'],
  ['judge leaves the hub without a Vestra', { center: P('judge') }, 'center', 'r1-s2', 'judgeLine', 'judge-line'],
  ['cruiser on one ring', { 'r2-s3': P('cruiser') }, 'r2-s3', 'r2-s9', 'cruiserRing', 'cruiser-ring'],
  ['cruiser across rings', { 'r2-s3': P('cruiser') }, 'r2-s3', 'r4-s3', 'cruiserLine', 'cruiser-line'],
  ['cruiser through the hub', { 'r2-s3': P('cruiser') }, 'r2-s3', 'r2-s11', 'cruiserRing', 'cruiser-ring'],
  ['cannon captures', { 'r2-s0': P('cannon'), 'r4-s0': P('bear', { player: 'player2' }) }, 'r2-s0', 'r4-s0', 'cannonKill', 'cannon-kill'],
  ['cannon plain move', { 'r2-s0': P('cannon') }, 'r2-s0', 'r4-s0', 'cannonMove', 'cannon-move'],
  ['bear steps', { 'r1-s0': P('bear') }, 'r1-s0', 'r2-s0', 'bearMove', 'bear-move'],
  ['bear steps onto the hub', { 'r1-s0': P('bear') }, 'r1-s0', 'center', 'bearMove', 'bear-move'],
  ['bear flies', { 'r1-s0': P('bear', { hasMoved: false }) }, 'r1-s0', 'r3-s0', 'bearFly', 'bear-fly'],
  ['dragon', { 'r5-s7': P('dragon') }, 'r5-s7', 'r3-s9', 'dragonMove', 'dragon-move'],
];

test('playMove picks the sound from the board before the move and gives its length', async () => {
  const p = await openWith(fileRoute('presets/sound-config.json'));
  try {
    await decodedSet(p.page);
    for (const [name, pieces, from, to, event, folder] of MOVES) {
      const r = await p.page.evaluate(({ pieces, from, to }) => {
        window.TesmorState._setPieces(pieces);
        const before = window.__audio.played.length;
        const event = window._tesmorSFX.moveEvent(from, to);
        const ms = window._tesmorSFX.playMove(from, to);
        return { event, ms, played: window.__audio.played.slice(before) };
      }, { pieces, from, to });
      assert.equal(r.event, event, name);
      assert.equal(r.played.length, 1, `${name}: one sound`);
      const file = sizeToPath.get(r.played[0].size);
      assert.equal(file.split('/')[2], folder, `${name}: played ${file}`);
      assert.ok(r.ms > 0 && Math.abs(r.ms - r.played[0].ms) < 1e-6, `${name}: ${r.ms} ms`);
    }
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('playMove plays nothing and gives 0 when neither the event nor move has a sound', async () => {
  const silent = { categories: [{ name: 'move', files: [{ path: '/sfx/move/missing.wav' }] }, { name: 'bear-move', files: [{ path: '/sfx/none.wav' }] }] };
  const p = await openWith(jsonRoute(silent));
  try {
    const r = await p.page.evaluate(async () => {
      window.TesmorState._setPieces({ 'r1-s0': { type: 'bear', player: 'player2' } });
      const early = window._tesmorSFX.playMove('r1-s0', 'r2-s0');
      window._tesmorSFX.unlock();
      await window._tesmorSFX.decoded();
      return { early, ms: window._tesmorSFX.playMove('r1-s0', 'r2-s0'), unknown: window._tesmorSFX.play('nosuch'), played: window.__audio.played.length };
    });
    assert.deepEqual(r, { early: 0, ms: 0, unknown: 0, played: 0 });
  } finally {
    await p.close();
  }
});

test('the player\'s sound switch silences every request', async () => {
  const p = await openWith(fileRoute('presets/sound-config.json'));
  try {
    await decodedSet(p.page);
    const r = await p.page.evaluate(() => {
      localStorage.setItem('vestra-sfx-enabled', '0');
      const off = window._tesmorSFX.play('move');
      localStorage.setItem('vestra-sfx-enabled', '1');
      return { off, on: window._tesmorSFX.play('move') > 0, played: window.__audio.played.length };
    });
    assert.deepEqual(r, { off: 0, on: true, played: 1 });
  } finally {
    await p.close();
  }
});

test('a preset path is resolved against the page: relative paths load, other hosts and schemes do not', async () => {
  const own = env.content.origin;
  const preset = {
    categories: [
      { name: 'bear-move', files: [{ path: 'sfx/bear-move/bear1node_take2.wav' }, { path: './sfx/bear-move/bear1node_take3.wav' }] },
      { name: 'bear-fly', files: [{ path: `${own}/sfx/bear-fly/bearfly_take1.wav` }, { path: '../sfx/bear-fly/bearfly_take2.wav' }] },
      { name: 'cannon-move', files: [
        { path: `${env.server.origin}/sfx/cannon-move/cannonmove_take1.wav` },
        { path: '//elsewhere.invalid/sfx/cannon-move/cannonmove_take2.wav' },
        { path: 'data:audio/wav;base64,UklGRg==' },
        { path: 'javascript:void 0' },
        { path: own.replace('http://', 'http://user:pw@') + '/sfx/cannon-move/cannonmove_take3.wav' },
      ] },
    ],
  };
  const p = await openWith(jsonRoute(preset));
  try {
    const summary = await decodedSet(p.page);
    const per = nonEmpty(summary.perEvent);
    assert.deepEqual(per.bearMove, ['sfx/bear-move/bear1node_take2.wav', './sfx/bear-move/bear1node_take3.wav']);
    assert.deepEqual(per.bearFly, [`${own}/sfx/bear-fly/bearfly_take1.wav`, '../sfx/bear-fly/bearfly_take2.wav']);
    assert.equal(per.cannonMove, undefined, 'nothing off the page\'s own origin; the event guesses and finds nothing');
    for (const f of ['bear-move/bear1node_take2.wav', 'bear-move/bear1node_take3.wav', 'bear-fly/bearfly_take1.wav', 'bear-fly/bearfly_take2.wav']) {
      assert.ok(p.contentPaths('/sfx/').includes(`/sfx/${f}`), f);
    }
    assert.deepEqual(p.serverPaths('/sfx/'), [], 'the game server is not asked');
  } finally {
    await p.close();
  }
});

test('only answers that are sound reach the decoder: by their type or by the WAV header', async () => {
  const wav = await fs.readFile(path.join(CONTENT_DIR, 'sfx/move/move1.wav'));
  const markup = await fs.readFile(path.join(CONTENT_DIR, 'index.html'));
  const rows = [
    // [file, type, body, handed to the decoder, kept]
    ['wav-typed.wav', 'audio/wav', wav, true, true],
    ['wav-untyped.wav', 'application/octet-stream', wav, true, true],
    ['markup.wav', 'text/html', markup, false, false],
    ['markup-typed.wav', 'audio/x-wav', markup, true, false],
    ['riff-other.wav', 'application/octet-stream', Buffer.from('RIFF\0\0\0\0AVI LIST'), false, false],
    ['riff-short.wav', 'application/octet-stream', Buffer.from('RIFF\0\0\0\0WAV'), false, false],
  ];
  const answers = new Map(rows.map(([file, type, body]) => [`/sfx/answers/${file}`, { contentType: type, body }]));
  const prepare = (context) => context.route((url) => answers.has(url.pathname), (route) => route.fulfill(answers.get(new URL(route.request().url()).pathname)));
  const preset = { categories: [{ name: 'bear-move', files: rows.map(([file]) => ({ path: `/sfx/answers/${file}` })) }] };
  const p = await openWith(jsonRoute(preset), {}, { prepare });
  try {
    const summary = await decodedSet(p.page);
    assert.deepEqual(summary.perEvent.bearMove, rows.filter((r) => r[4]).map(([file]) => `/sfx/answers/${file}`));
    const decodes = await p.page.evaluate(() => window.__audio.decodes);
    const riff = decodes.filter((head) => head.startsWith('RIFF'));
    const other = decodes.filter((head) => !head.startsWith('RIFF'));
    // The four guessable files of the other events, and the two WAV answers of the table.
    assert.equal(riff.length, 4 + rows.filter((r) => r[3] && r[2] === wav).length, decodes.join(' | '));
    assert.deepEqual(other, [markup.subarray(0, 12).toString('latin1')], 'markup goes to the decoder only when typed as sound');
  } finally {
    await p.close();
  }
});

// Resolves in the page once the context's state is `state`.
function stateIs(page, state) {
  return page.evaluate((want) => new Promise((resolve) => {
    const ctx = window._tesmorSFX.context;
    const check = () => {
      if (ctx.state !== want) return;
      ctx.removeEventListener('statechange', check);
      resolve(ctx.state);
    };
    ctx.addEventListener('statechange', check);
    check();
  }), state);
}

test('the context is suspended after 3 s without sound and resumed by the next sound', async () => {
  const p = await openWith(fileRoute('presets/sound-config.json'), {}, { clock: true });
  try {
    await p.page.mouse.click(5, 5);
    await p.page.evaluate(() => window._tesmorSFX.decoded());
    assert.equal(await stateIs(p.page, 'running'), 'running');
    const calls = () => p.page.evaluate(() => window.__audio.calls.join(' '));

    // Counted from the first touch: nothing has played.
    await p.page.clock.runFor(2999);
    assert.equal(await calls(), '', 'still running before the idle time is over');
    await p.page.clock.runFor(1);
    assert.equal(await calls(), 'suspend');
    assert.equal(await stateIs(p.page, 'suspended'), 'suspended');

    // The next sound starts at once and resumes the context; the idle time counts from its end.
    const ms = await p.page.evaluate(() => window._tesmorSFX.play('move'));
    assert.ok(ms > 0, `${ms} ms`);
    assert.equal(await p.page.evaluate(() => window.__audio.played.length), 1);
    assert.equal(await calls(), 'suspend resume');
    assert.equal(await stateIs(p.page, 'running'), 'running');
    await p.page.clock.runFor(Math.ceil(ms) + 2999);
    assert.equal(await calls(), 'suspend resume', 'running while the sound plays and 3 s after it');
    await p.page.clock.runFor(1);
    assert.equal(await calls(), 'suspend resume suspend');

    // A sound asked for while the suspension is on its way still ends running.
    await p.page.evaluate(() => window._tesmorSFX.play('move'));
    assert.equal(await stateIs(p.page, 'running'), 'running');
    assert.equal(await calls(), 'suspend resume suspend resume');
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});
