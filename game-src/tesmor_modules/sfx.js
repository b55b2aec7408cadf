// Sound engine. At page load it reads the sound preset and fetches every sound file it names
// (or, for events it gives no files, guessed names) all at once, keeping the bytes. Decoding
// needs an audio context, and the context may only start after the player has touched the page,
// so the bytes wait until the first click, touch or sound request creates it; once decoded only
// the audio buffers stay. Variants that fail to fetch, are no sound or fail to decode are left
// out; an event without variants is silent. A context that has played nothing for a while is
// suspended, so an idle page costs nothing, and resumed by the next sound.
(function () {
  'use strict';

  var PRESET = '/presets/sound-config.json';
  var LOG_LINE = '[SFX] Could not load sound-config.json';
  var ENABLED_KEY = 'vestra-sfx-enabled';
  var VOLUME_KEY = 'vestra-sfx-volume';

  // How long the context runs on after the last sound has ended. Resuming takes a few
  // milliseconds, so a pause this long is never heard.
  var IDLE_MS = 3000;

  var COUNTS = { move: 1, explosion: 4 };
  var FOLDERS = { myTurn: 'myturn', missTurn: 'missturn' };
  var EVENTS = ['select', 'move', 'judgeRing', 'judgeLine', 'bearMove', 'bearFly', 'cannonMove',
    'cannonKill', 'cruiserRing', 'cruiserLine', 'dragonMove', 'supernova', 'capture', 'explosion',
    'vestraPickup', 'vestraPass', 'victory', 'surrender', 'turnChange', 'countdown', 'myTurn',
    'missTurn', 'click', 'error'];

  function kebab(name) {
    return name.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
  }

  var SOUND_MAP = {};
  EVENTS.forEach(function (ev) {
    SOUND_MAP[ev] = Object.freeze({
      folder: FOLDERS[ev] || kebab(ev),
      ext: 'wav',
      count: COUNTS[ev] || 10
    });
  });
  Object.freeze(SOUND_MAP);

  // event -> [{path, volume, bytes, buffer}]; bytes until decoded, then buffer.
  var variants = {};
  var ctx = null;
  var quietFrom = 0;    // when the last sound started ends, on performance.now's clock
  var idleTimer = null;
  var idle = false;     // suspended (or being suspended) for idleness
  var fetched = null;
  var decoded = null;
  var resolveDecoded;
  var decodedPromise = new Promise(function (r) { resolveDecoded = r; });

  // Preset files are the page's own content: a path is resolved against the page like any
  // address of it, and one that would leave it is refused. Without the fetch bridge nothing is.
  function isOwnContent(p) {
    var bridge = window.TesmorToken;
    return !!(bridge && typeof bridge.isOwnContent === 'function' && bridge.isOwnContent(p));
  }

  function guesses(ev) {
    var m = SOUND_MAP[ev];
    var out = [];
    for (var n = 1; n <= m.count; n++) {
      out.push({ path: '/sfx/' + m.folder + '/' + m.folder + n + '.' + m.ext, volume: 100 });
    }
    return out;
  }

  function volumeOf(file) {
    var v = Number(file.volume);
    return file.volume === undefined || file.volume === null || !isFinite(v) ? 100 : Math.max(0, v);
  }

  // The files a usable preset lists for an event, or null when the event must guess.
  function listed(preset, ev) {
    var folder = SOUND_MAP[ev].folder;
    var cats = preset.categories;
    for (var i = 0; i < cats.length; i++) {
      var c = cats[i];
      if (!c || typeof c !== 'object' || (c.name !== folder && c.id !== folder)) continue;
      var files = Array.isArray(c.files) ? c.files : [];
      var out = [];
      for (var k = 0; k < files.length; k++) {
        var f = files[k];
        if (!f || typeof f !== 'object') continue;
        var path = f.path !== undefined && f.path !== null && f.path !== '' ? f.path
          : (typeof f.name === 'string' && f.name !== '' ? '/sfx/' + folder + '/' + f.name : null);
        if (isOwnContent(path)) out.push({ path: path, volume: volumeOf(f) });
      }
      return out.length ? out : null;
    }
    return null;
  }

  // The preset, or null to guess everywhere. A non-OK answer is an absent preset, not an error.
  function readPreset() {
    return fetch(PRESET, { cache: 'no-store' }).then(function (r) {
      if (!r.ok) return null;
      return r.json().then(function (j) {
        if (j && typeof j === 'object' && Array.isArray(j.categories)) return j;
        throw new Error('no categories');
      });
    }).catch(function () {
      console.warn(LOG_LINE);
      return null;
    });
  }

  function startsWith(head, at, text) {
    for (var i = 0; i < text.length; i++) {
      if (head[at + i] !== text.charCodeAt(i)) return false;
    }
    return true;
  }

  // Whether an answer is sound, by its type or, for the content's own WAV files, by their header.
  // A missing file is answered with the root page's markup, which only the decoder would refuse,
  // and noisily; left out here, it never reaches the decoder.
  function isSound(type, bytes) {
    if (/^\s*audio\//i.test(type || '')) return true;
    var head = new Uint8Array(bytes, 0, Math.min(12, bytes.byteLength));
    return head.length === 12 && startsWith(head, 0, 'RIFF') && startsWith(head, 8, 'WAVE');
  }

  function fetchBytes(v) {
    return fetch(v.path).then(function (r) {
      if (!r.ok) return null;
      var type = r.headers.get('content-type');
      return r.arrayBuffer().then(function (bytes) { return isSound(type, bytes) ? bytes : null; });
    }).catch(function () { return null; }).then(function (bytes) {
      v.bytes = bytes && bytes.byteLength > 0 ? bytes : null;
    });
  }

  function load() {
    return readPreset().then(function (preset) {
      var all = [];
      EVENTS.forEach(function (ev) {
        var list = (preset && listed(preset, ev)) || guesses(ev);
        variants[ev] = list.map(function (f) { return { path: f.path, volume: f.volume, bytes: null, buffer: null }; });
        all = all.concat(variants[ev]);
      });
      return Promise.all(all.map(fetchBytes));
    }).then(function () {
      // Unfetched variants go now; the rest wait for the context.
      EVENTS.forEach(function (ev) {
        variants[ev] = variants[ev].filter(function (v) { return v.bytes !== null; });
      });
      if (ctx) decodeAll();
    });
  }

  // Gives up a file's bytes now: an engine that does not detach them when it decodes would keep
  // them until its collector runs, which an idle page may not do for a long time.
  function release(bytes) {
    if (!bytes || typeof bytes.transfer !== 'function') return;
    try { bytes.transfer(0); } catch { /* detached by the decoder already */ }
  }

  // Only the audio buffer is kept: the file's bytes go once the decoder has read them.
  function decodeOne(v) {
    var bytes = v.bytes;
    v.bytes = null;
    return new Promise(function (resolve) {
      var done = function () {
        release(bytes);
        bytes = null;
        resolve();
      };
      try {
        // The callback form: older engines return no promise from decodeAudioData.
        var p = ctx.decodeAudioData(bytes, function (buf) { v.buffer = buf; done(); }, done);
        if (p && typeof p.catch === 'function') p.catch(done);
      } catch {
        done();
      }
    });
  }

  function decodeAll() {
    if (decoded) return decoded;
    var all = [];
    EVENTS.forEach(function (ev) { all = all.concat(variants[ev]); });
    decoded = Promise.all(all.map(decodeOne)).then(function () {
      EVENTS.forEach(function (ev) {
        variants[ev] = variants[ev].filter(function (v) { return v.buffer !== null; });
      });
      resolveDecoded(summary());
    });
    return decoded;
  }

  function now() {
    return window.performance && typeof performance.now === 'function' ? performance.now() : Date.now();
  }

  // Suspends the context once nothing has played for IDLE_MS after the last sound's end.
  function idleAfter(ms) {
    quietFrom = Math.max(quietFrom, now() + ms);
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = setTimeout(onIdle, Math.max(0, quietFrom - now()) + IDLE_MS);
  }

  function onIdle() {
    idleTimer = null;
    var left = quietFrom + IDLE_MS - now();
    if (left > 0) {
      idleTimer = setTimeout(onIdle, left);
      return;
    }
    if (!ctx || ctx.state !== 'running' || typeof ctx.suspend !== 'function') return;
    idle = true;
    try { ctx.suspend().catch(function () {}); } catch { /* keeps running */ }
  }

  // Creates the audio context (once) and lets decoding begin; resumes it when it was suspended.
  // False when the page has no Web Audio.
  function unlock() {
    if (!ctx) {
      var Ctor = window.AudioContext || window.webkitAudioContext;
      if (typeof Ctor !== 'function') return false;
      try {
        ctx = new Ctor();
      } catch {
        return false;
      }
      if (fetched) fetched.then(decodeAll);
    }
    // A suspension for idleness may still be on its way: the resume is queued behind it.
    if ((idle || ctx.state === 'suspended') && typeof ctx.resume === 'function') {
      idle = false;
      try { ctx.resume().catch(function () {}); } catch { /* stays suspended */ }
    }
    idleAfter(0);
    return true;
  }

  function setting(key, fallback) {
    try {
      var v = window.localStorage.getItem(key);
      return v === null ? fallback : v;
    } catch {
      return fallback;
    }
  }

  function masterVolume() {
    var v = Number(setting(VOLUME_KEY, '100'));
    return isFinite(v) ? Math.min(100, Math.max(0, v)) / 100 : 1;
  }

  function enabled() {
    return setting(ENABLED_KEY, '1') !== '0';
  }

  // Plays one variant of `ev` at random; gives its length in milliseconds, 0 when nothing plays.
  function play(ev) {
    if (!Object.prototype.hasOwnProperty.call(SOUND_MAP, ev) || !enabled()) return 0;
    if (!unlock()) return 0;
    var ready = (variants[ev] || []).filter(function (v) { return v.buffer !== null; });
    if (!ready.length) return 0;
    var v = ready[Math.floor(Math.random() * ready.length)];
    try {
      var src = ctx.createBufferSource();
      src.buffer = v.buffer;
      var gain = ctx.createGain();
      gain.gain.value = (v.volume / 100) * masterVolume();
      src.connect(gain);
      gain.connect(ctx.destination);
      // Started at once: a context being resumed plays it from its first rendered frame.
      src.start();
    } catch {
      return 0;
    }
    idleAfter(v.buffer.duration * 1000);
    return v.buffer.duration * 1000;
  }

  function pieceAt(id) {
    var state = window.TesmorState;
    var pieces = state && state.pieces;
    return pieces && Object.prototype.hasOwnProperty.call(pieces, id) ? pieces[id] : null;
  }

  function board() {
    return window.TesmorBoard || null;
  }

  // The event a move plays, judged from the board before the move.
  function moveEvent(from, to) {
    var piece = pieceAt(from);
    var b = board();
    if (!piece) return 'move';
    if (from === 'center' && (piece.player1Vestra || piece.player2Vestra)) return 'supernova';
    switch (piece.type) {
      case 'judge':
        return b && b.isRingNeighbor(from, to) ? 'judgeRing' : 'judgeLine';
      case 'cruiser':
        return b && b.sameRing(from, to) ? 'cruiserRing' : 'cruiserLine';
      case 'cannon':
        return pieceAt(to) ? 'cannonKill' : 'cannonMove';
      case 'bear':
        return b && b.areAdjacent(from, to) ? 'bearMove' : 'bearFly';
      case 'dragon':
        return 'dragonMove';
      default:
        return 'move';
    }
  }

  function playMove(from, to) {
    var ev = moveEvent(from, to);
    var ms = play(ev);
    return ms === 0 && ev !== 'move' ? play('move') : ms;
  }

  function summary() {
    var perEvent = {};
    var total = 0;
    EVENTS.forEach(function (ev) {
      var list = variants[ev] || [];
      perEvent[ev] = list.filter(function (v) { return v.buffer !== null; }).map(function (v) { return v.path; });
      total += perEvent[ev].length;
    });
    return { decoded: total, perEvent: perEvent };
  }

  // The first touch of the page starts the audio; listeners go once the context exists.
  function onGesture() {
    if (unlock()) {
      ['pointerdown', 'click', 'touchstart', 'keydown'].forEach(function (type) {
        document.removeEventListener(type, onGesture, true);
      });
    }
  }
  ['pointerdown', 'click', 'touchstart', 'keydown'].forEach(function (type) {
    document.addEventListener(type, onGesture, { capture: true, passive: true });
  });

  fetched = load();

  window._tesmorSFX = {
    SOUND_MAP: SOUND_MAP,
    play: play,
    playMove: playMove,
    moveEvent: moveEvent,
    unlock: unlock,
    // Whether an event has a decoded variant to play.
    has: function (ev) { return !!(variants[ev] || []).some(function (v) { return v.buffer !== null; }); },
    // The paths kept for each event (fetched; decoded once the context exists).
    paths: function () {
      var out = {};
      EVENTS.forEach(function (ev) { out[ev] = (variants[ev] || []).map(function (v) { return v.path; }); });
      return out;
    },
    // Resolves when every fetch has ended.
    loaded: function () { return fetched; },
    // Resolves with {decoded, perEvent} once decoding has finished; that needs the context.
    decoded: function () { return decodedPromise; },
    get context() { return ctx; }
  };
})();
