// Piece and indicator art: at page load, the line art of each of the twelve keys is fetched
// (the preset's path, else the embedded default beside the page), with the time as a query so
// no cache answers, and kept sanitised for the board renderer. Art that cannot be read stays
// unloaded; the renderer then draws without it.
(function () {
  'use strict';

  var PRESET = '/presets/piece-config.json';
  var ART_KEYS = ['bear', 'dragon', 'judge', 'cruiser', 'cannon', 'highlight', 'vestraindicator',
    'killindicator', 'supernova', 'supernovaattack', 'superstar', 'superstarattack'];

  var art = {};
  var sources = {};

  function defaultPath(key) {
    return 'images/' + key + '/' + key + '.svg';
  }

  // The preset's path of a key, or null when the preset gives none.
  function presetPath(preset, key) {
    try {
      var p = preset.pieces[key].svgFile;
      return typeof p === 'string' && p.trim() !== '' ? p : null;
    } catch {
      return null;
    }
  }

  // Art is the page's own content, or the game server's through the fetch bridge (root-relative
  // paths); an address on any other host or scheme is refused and that art stays unloaded, as is
  // all of it without the bridge.
  function isOwnContent(p) {
    var bridge = window.TesmorToken;
    return !!(bridge && typeof bridge.isOwnContent === 'function' && bridge.isOwnContent(p));
  }

  function readPreset() {
    return fetch(PRESET, { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (j) { return j && typeof j === 'object' ? j : null; })
      .catch(function () { return null; });
  }

  function readArt(url) {
    return fetch(url, { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.text() : null; })
      .catch(function () { return null; });
  }

  function loadOne(key, preset, stamp) {
    var path = presetPath(preset, key) || defaultPath(key);
    if (!isOwnContent(path)) {
      sources[key] = null;
      delete art[key];
      return Promise.resolve();
    }
    var url = path + '?' + stamp;
    sources[key] = url;
    return readArt(url).then(function (text) {
      var svg = text !== null && window.TesmorSVG ? window.TesmorSVG.sanitize(text) : null;
      if (svg) art[key] = new XMLSerializer().serializeToString(svg);
      else delete art[key];
    });
  }

  function load() {
    return readPreset().then(function (preset) {
      var stamp = Date.now();
      return Promise.all(ART_KEYS.map(function (key) { return loadOne(key, preset, stamp); }));
    }).then(function () {
      try {
        window.dispatchEvent(new CustomEvent('tesmor-piece-art-loaded', { detail: { keys: loadedKeys() } }));
      } catch { /* no listeners to tell */ }
      return loadedKeys();
    });
  }

  function loadedKeys() {
    return ART_KEYS.filter(function (k) { return Object.prototype.hasOwnProperty.call(art, k); });
  }

  var ready = load();

  window.TesmorPieceArt = {
    ART_KEYS: ART_KEYS.slice(),
    // Sanitised SVG text of a key, or null while (or when) it is not loaded.
    get: function (key) { return Object.prototype.hasOwnProperty.call(art, key) ? art[key] : null; },
    // A fresh <svg> element of a key, ready to insert, or null.
    element: function (key) {
      var text = this.get(key);
      return text !== null && window.TesmorSVG ? window.TesmorSVG.sanitize(text) : null;
    },
    // The address each key was fetched from.
    source: function (key) { return sources[key] || null; },
    loadedKeys: loadedKeys,
    // Resolves with the loaded keys once every fetch has ended.
    ready: function () { return ready; },
    reload: function () { ready = load(); return ready; }
  };
})();
