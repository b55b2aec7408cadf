// The page's media services in the real shell: WebKitGTK fetching the presets from the loopback
// HTTPS game server, decoding the sound set through its own (GStreamer) decoder and playing a
// sound into a null audio output; the page without a reachable server, and a click in its window
// that starts the sound without a decoder complaint, the audio resting when idle; and the
// catalogue checks of every sound and every font face once more in this web view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, makeHome, pkiDir, root, waitFor, startScriptedServer, waitForWindow, sh } from './support.mjs';
import { WAVS } from '../media/expected.mjs';
import { decodeSoundsInPage, checkDecodedSounds } from '../media/decoding.mjs';
import { hostileDrawings, provokeInPage, KEPT_SVG, keptInPage, KEPT } from '../page/svg-cases.mjs';
import { serve } from './update-server.mjs';

const CORS = { 'access-control-allow-origin': '*' };
const GUESSABLE = {
  move: ['/sfx/move/move1.wav'],
  turnChange: ['/sfx/turn-change/turn-change1.wav'],
  countdown: ['/sfx/countdown/countdown1.wav'],
  vestraPass: ['/sfx/vestra-pass/vestra-pass1.wav'],
};

async function startPresetServer(t, routes) {
  const server = await startScriptedServer(t);
  await server.routes(routes);
  return server;
}

function contentRoute(rel, type) {
  return { status: 200, headers: { ...CORS, 'content-type': type }, bodyFile: join(root, 'game-src', rel) };
}

// A private PulseAudio server with one null sink stands in for a sound card: it takes audio in
// real time, and its monitor source lets the test hear what the shell played.
async function startNullAudio(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tesmor-audio-'));
  const socket = join(dir, 'pulse.sock');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir };
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
    '-L', 'module-null-sink sink_name=tesmor_out', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  daemon.stderr.on('data', (d) => { log += d; });
  const server = `unix:${socket}`;
  t.after(() => { daemon.kill(); rmSync(dir, { recursive: true, force: true }); });
  await waitFor(() => new Promise((ok) => {
    const probe = spawn('pactl', ['--server', server, 'info'], { stdio: 'ignore' });
    probe.on('exit', (code) => ok(code === 0));
    probe.on('error', () => ok(false));
  }), { what: `the null audio server (${log})`, timeout: 15000 });
  let heard = Buffer.alloc(0);
  const recorder = spawn('parec', ['--server', server, '-d', 'tesmor_out.monitor', '--raw', '--format=s16le', '--channels=1', '--rate=48000'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  recorder.stdout.on('data', (d) => { heard = Buffer.concat([heard, d]); });
  t.after(() => recorder.kill());
  // An idle null sink sends its monitor nothing, so only the server can tell that the recording
  // stream is attached; a sound played before that would go unheard.
  await waitFor(() => new Promise((ok) => {
    const list = spawn('pactl', ['--server', server, 'list', 'short', 'source-outputs'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    list.stdout.on('data', (d) => { out += d; });
    list.on('exit', (code) => ok(code === 0 && out.trim() !== ''));
    list.on('error', () => ok(false));
  }), { what: 'the recording of the null audio output', timeout: 15000 });
  return {
    env: { PULSE_SERVER: server },
    // Whether anything but silence reached the sink since the recording began.
    audible: () => heard.some((b) => b !== 0),
  };
}

// Waits until what the page played is heard at the output. On a loaded machine GStreamer's sink
// drops buffers that reach it late, and a short sound can be lost whole that way; the sound is
// played again, a bounded number of times, until some of it arrives.
async function untilHeard(app, audio, event, what) {
  for (let attempt = 0; attempt < 10; attempt++) {
    try {
      await waitFor(() => audio.audible(), { what, timeout: 2000 });
      return;
    } catch {
      await app.eval(`window._tesmorSFX.play(${JSON.stringify(event)})`);
    }
  }
  await waitFor(() => audio.audible(), { what, timeout: 2000 });
}

async function startShell(t, home, env = {}) {
  const app = launch({
    harness: true,
    home,
    env: { TESMOR_MULTI: '1', TESMOR_TITLE: 'TESMOR media', TESMOR_HARNESS_TRUST_CERT: join(pkiDir, 'server.pem'), ...env },
  });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  return app;
}

// Runs `expr` (a promise) in the page and waits, bounded, for its value.
let probes = 0;
async function settle(app, expr, what, timeout = 60000) {
  const key = `__probe${++probes}`;
  await app.eval(`(function(){ window.${key} = undefined; Promise.resolve().then(function(){ return ${expr}; })
    .then(function(v){ window.${key} = { value: v === undefined ? null : v }; }, function(e){ window.${key} = { error: String(e) }; }); return true; })()`);
  const r = await waitFor(() => app.eval(`window.${key} === undefined ? false : window.${key}`), { what, timeout, interval: 100 });
  if (r.error) throw new Error(`${what}: ${r.error}`);
  return r.value;
}

function nonEmpty(perEvent) {
  return Object.fromEntries(Object.entries(perEvent).filter(([, list]) => list.length));
}

test('with the server\'s presets the sound set decodes in the web view and a sound plays', async (t) => {
  const preset = JSON.parse(readFileSync(join(root, 'game-src/presets/sound-config.json'), 'utf8'));
  const server = await startPresetServer(t, {
    '/presets/sound-config.json': contentRoute('presets/sound-config.json', 'application/json'),
    '/presets/piece-config.json': contentRoute('presets/piece-config.json', 'application/json'),
    '/images/bear/bear.svg': contentRoute('images/bear/bear.svg', 'image/svg+xml'),
  });
  const audio = await startNullAudio(t);
  const app = await startShell(t, makeHome(), audio.env);
  const summary = await settle(app, 'window._tesmorSFX.loaded().then(function(){ window._tesmorSFX.unlock(); return window._tesmorSFX.decoded(); })', 'the sound set decoded');
  assert.equal(audio.audible(), false, 'silence before any sound');
  const expected = {};
  const map = await app.eval('window._tesmorSFX.SOUND_MAP');
  for (const c of preset.categories.filter((c) => c.files.length)) {
    expected[Object.keys(map).find((ev) => map[ev].folder === c.name)] = c.files.map((f) => f.path);
  }
  assert.equal(summary.decoded, 50);
  assert.deepEqual(nonEmpty(summary.perEvent), expected);

  // A sound runs through the audio graph to its end.
  const played = await settle(app, `new Promise(function (resolve, reject) {
      var start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function () {
        AudioBufferSourceNode.prototype.start = start;
        this.addEventListener('ended', function () { resolve({ ms: ms, state: window._tesmorSFX.context.state }); });
        return start.apply(this, arguments);
      };
      var ms = window._tesmorSFX.play('move');
      if (ms <= 0) reject(new Error('nothing played'));
    })`, 'the move sound to end', 20000);
  assert.ok(Math.abs(played.ms - 180) < 5, `${played.ms} ms`);
  assert.equal(played.state, 'running');
  await untilHeard(app, audio, 'move', 'the sound at the audio output');

  const art = await settle(app, 'window.TesmorPieceArt.ready()', 'the piece art');
  assert.ok(art.includes('bear'), 'the preset\'s bear art from the server');
  // Read once the run has ended: every request it made is in, none is still on its way.
  await app.stop();
  const log = await server.log();
  const paths = log.map((r) => r.path);
  assert.ok(paths.includes('/presets/sound-config.json'));
  assert.ok(log.some((r) => /^\/images\/bear\/bear\.svg\?\d{12,}$/.test(r.url)), log.map((r) => r.url).join(' '));
  assert.deepEqual(paths.filter((p) => p.startsWith('/sfx/')), [], 'sounds come from the embedded content');
});

test('without the game server the four guessable sounds load and the page boots on', async (t) => {
  const audio = await startNullAudio(t);
  const app = await startShell(t, makeHome(), audio.env);
  const summary = await settle(app, 'window._tesmorSFX.loaded().then(function(){ window._tesmorSFX.unlock(); return window._tesmorSFX.decoded(); })', 'the sound set decoded');
  assert.deepEqual(nonEmpty(summary.perEvent), GUESSABLE);
  const ms = await app.eval('window._tesmorSFX.playMove("r1-s0", "r2-s0")');
  assert.ok(Math.abs(ms - 180) < 5, `a move plays the move sound (${ms} ms)`);
  await untilHeard(app, audio, 'move', 'the move sound at the audio output');
  const art = await settle(app, 'window.TesmorPieceArt.ready()', 'the piece art');
  assert.equal(art.length, 12, 'the embedded art beside the page');
  const icon = await settle(app, `window.TesmorTheme.ready().then(function () {
      return { logo: document.getElementById('splashLogo').childNodes.length, roles: window.TesmorTheme.fontRoles().ui };
    })`, 'the theme');
  assert.deepEqual(icon, { logo: 0, roles: "'JetBrains Mono', monospace" });
  const avatar = await settle(app, `(function () { var el = document.createElement('div'); return window.TesmorAvatars.render(el, 'pilot')
      .then(function (drawn) { return { drawn: drawn, fallback: !!el.querySelector('.avatar-fallback') }; }); })()`, 'an avatar');
  assert.deepEqual(avatar, { drawn: false, fallback: true });
  const boot = await app.eval('document.documentElement.classList.contains("boot-proceeded") && !!document.getElementById("splash")');
  assert.equal(boot, true);
});

test('one click in the offline window: only sound is decoded, nothing on standard error, the idle audio rests', async (t) => {
  const audio = await startNullAudio(t);
  const app = await startShell(t, makeHome(), audio.env);
  await settle(app, 'window._tesmorSFX.loaded()', 'the sound set fetched');
  assert.equal(await app.eval('window._tesmorSFX.context === null'), true, 'no audio before the player touches the page');
  const [id] = await waitForWindow('TESMOR media');
  await sh('xdotool', ['mousemove', '--window', id, '200', '200', 'click', '1']);
  await waitFor(() => app.eval('window._tesmorSFX.context !== null'), { what: 'the audio context made by the click' });
  const summary = await settle(app, 'window._tesmorSFX.decoded()', 'the sound set decoded');
  assert.deepEqual(nonEmpty(summary.perEvent), GUESSABLE);
  // Nothing plays: the context rests, and the next sound wakes it and is heard.
  await waitFor(() => app.eval('window._tesmorSFX.context.state === "suspended"'), { what: 'the idle context suspended' });
  const ms = await app.eval('window._tesmorSFX.play("move")');
  assert.ok(Math.abs(ms - 180) < 5, `${ms} ms`);
  await waitFor(() => app.eval('window._tesmorSFX.context.state === "running"'), { what: 'the context resumed by the sound' });
  await untilHeard(app, audio, 'move', 'the first sound after the rest at the audio output');
  await app.stop();
  const lines = app.stderr.split('\n').filter((l) => /decoder/i.test(l));
  assert.deepEqual(lines.slice(0, 3), [], `${lines.length} decoder lines on standard error`);
});

test('catalogue: every sound decodes and every font face loads in the web view', async (t) => {
  const app = await startShell(t, makeHome());
  const decoded = await settle(app, `(${decodeSoundsInPage.toString()})(${JSON.stringify(WAVS)})`, 'every sound decoded', 120000);
  checkDecodedSounds(decoded);
  const faces = await settle(app, `Promise.all(Array.from(document.fonts).map(function (f) {
      return f.load().then(function () { return f; }, function () { return f; });
    })).then(function (list) {
      return list.map(function (f) { return { family: f.family.replace(/^"|"$/g, ''), status: f.status }; });
    })`, 'every font face', 60000);
  const web = faces.filter((f) => f.family !== 'ArcadeFont');
  assert.equal(web.length, 35);
  for (const f of faces) assert.equal(f.status, 'loaded', JSON.stringify(f));
  assert.deepEqual([...new Set(web.map((f) => f.family))].sort(), ['Audiowide', 'Crimson Pro', 'JetBrains Mono', 'VT323']);
  assert.ok(faces.some((f) => f.family === 'ArcadeFont'), 'the page\'s own ArcadeFont face');
});

// A subset of the hostile drawings of the page tests, one per piece-art key, so that every
// renderer inlines each once in one page.
const HOSTILE_IN_SHELL = ['imageset', 'escapedurl', 'quotedparen', 'unclosedurl', 'maskimageset', 'blockquoted',
  'import', 'imagehref', 'animhref', 'handlers', 'script', 'foreign'];
const ART_KEYS = ['bear', 'dragon', 'judge', 'cruiser', 'cannon', 'highlight', 'vestraindicator',
  'killindicator', 'supernova', 'supernovaattack', 'superstar', 'superstarattack'];

test('hostile SVG inlined by every renderer in the web view asks no other host and runs nothing', async (t) => {
  // Stands in for another host: every request it receives is a leak.
  const leaked = [];
  const other = await serve(t, (req, res) => {
    leaked.push(req.url);
    res.writeHead(404, CORS).end();
  });
  const origin = new URL(other.url('/')).origin;
  const cases = hostileDrawings(origin).filter(([n]) => HOSTILE_IN_SHELL.includes(n));
  assert.equal(cases.length, ART_KEYS.length);
  const json = (value) => ({ status: 200, headers: { ...CORS, 'content-type': 'application/json' }, body: JSON.stringify(value) });
  const routes = {
    '/presets/avatar-config.json': json({ avatars: cases.map(([n]) => ({ id: n, svgFile: `/avatars/${n}.svg` })) }),
    '/presets/menu-config.json': json({ socials: { items: cases.map(([n]) => ({ svgFile: `/images/hostile/${n}.svg` })) } }),
    '/presets/piece-config.json': json({ pieces: Object.fromEntries(cases.map(([n], i) => [ART_KEYS[i], { svgFile: `/images/art/${n}.svg` }])) }),
  };
  for (const [n, svg] of cases) {
    for (const p of [`/avatars/${n}.svg`, `/images/hostile/${n}.svg`, `/images/art/${n}.svg`]) {
      routes[p] = { status: 200, headers: { ...CORS, 'content-type': 'image/svg+xml' }, body: svg };
    }
  }
  await startPresetServer(t, routes);
  const app = await startShell(t, makeHome());
  const names = JSON.stringify(cases.map(([n]) => n));
  // Each drawing inlined by each renderer and provoked; then a request of the page's own to the
  // stand-in host as a marker: whatever the drawings asked for was issued before it. (The
  // script travels as one line: no line comments in it.)
  const drawn = await settle(app, `Promise.all([window.TesmorAvatars.ready(), window.TesmorTheme.ready(), window.TesmorPieceArt.ready()])
    .then(function () {
      var names = ${names}, keys = ${JSON.stringify(ART_KEYS)}, out = {};
      function place(kind) {
        var el = document.createElement('div');
        el.className = 'hostile-place';
        el.style.cssText = 'width:100px;height:100px;display:inline-block';
        document.body.appendChild(el);
        return el;
      }
      return names.reduce(function (chain, n, i) {
        return chain.then(function () { return window.TesmorAvatars.render(place('avatar'), n); })
          .then(function (avatar) {
            out[n] = { avatar: avatar };
            return window.TesmorTheme.renderIcon(place('icon'), 'socials.' + i);
          })
          .then(function (icon) {
            var art = window.TesmorPieceArt.element(keys[i]);
            if (art) place('art').appendChild(art);
            out[n].icon = icon;
            out[n].art = !!art;
          });
      }, Promise.resolve()).then(function () {
        (${provokeInPage.toString()})(['.hostile-place']);
        return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); });
      }).then(function () {
        return fetch(${JSON.stringify(origin + '/marker')}).catch(function () { return null; });
      }).then(function () { return { out: out, pwned: window.__pwned === undefined ? null : window.__pwned }; });
    })`, 'the hostile drawings inlined');
  for (const [n] of cases) assert.deepEqual(drawn.out[n], { avatar: true, icon: true, art: true }, n);
  assert.equal(drawn.pwned, null, 'no script ran');
  assert.ok(leaked.includes('/marker'), 'the stand-in host is reachable from the web view');
  assert.deepEqual(leaked.filter((u) => u !== '/marker'), [], 'no other host was asked');
  // This engine's parser keeps what the drawings rely on, as Chromium's does.
  assert.deepEqual(await app.eval(`(${keptInPage.toString()})(${JSON.stringify(KEPT_SVG)})`), KEPT);
});
