// Avatar renderer: the avatar preset and each avatar's SVG come from the game server (the
// window's server origin, else the page's own). An avatar is inlined after sanitising, every
// shape stroked in the current text colour and any fill painted in it, so an avatar takes the
// colour of whatever shows it. One that cannot be read shows the fallback glyph instead.
(function () {
  'use strict';

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var PRESET = '/presets/avatar-config.json';
  var ID_RE = /^[a-z0-9]+$/;
  // Used when the preset cannot be read: the avatars the content ships.
  var BUILT_IN = {
    avatars: ['pilot', 'robot1', 'alien', 'fox', 'owl', 'knight', 'wizard', 'emblem'].map(function (id) {
      return { id: id, name: id.charAt(0).toUpperCase() + id.slice(1), svgFile: '/avatars/' + id + '.svg' };
    }),
    defaultAvatarId: 'pilot',
    botAvatarId: 'robot1'
  };

  var config = normalise(BUILT_IN);
  var svgCache = {};

  function origin() {
    try {
      var raw = window.__SERVER_URL__;
      if (typeof raw === 'string' && raw !== '') {
        var o = new URL(raw).origin;
        if (o && o !== 'null') return o;
      }
    } catch { /* fall through to the page's own */ }
    return window.location.origin;
  }

  // Only paths on the origin: a preset cannot send the renderer to another host.
  function isRootPath(p) {
    return typeof p === 'string' && p.charAt(0) === '/' && p.charAt(1) !== '/' && p.indexOf('\\') === -1;
  }

  function normalise(doc) {
    var out = { list: [], byId: {}, defaultAvatarId: null, botAvatarId: null };
    var list = doc && Array.isArray(doc.avatars) ? doc.avatars : [];
    for (var i = 0; i < list.length; i++) {
      var a = list[i];
      if (!a || typeof a.id !== 'string' || a.id === '' || out.byId[a.id]) continue;
      var entry = {
        id: a.id,
        name: typeof a.name === 'string' ? a.name : a.id,
        svgFile: isRootPath(a.svgFile) ? a.svgFile : null
      };
      out.byId[a.id] = entry;
      out.list.push(entry);
    }
    var first = out.list.length ? out.list[0].id : null;
    out.defaultAvatarId = doc && out.byId[doc.defaultAvatarId] ? doc.defaultAvatarId : first;
    out.botAvatarId = doc && out.byId[doc.botAvatarId] ? doc.botAvatarId : out.defaultAvatarId;
    return out;
  }

  function loadPreset() {
    return fetch(origin() + PRESET, { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (doc) {
        var next = doc && typeof doc === 'object' ? normalise(doc) : null;
        if (next && next.list.length) {
          config = next;
          svgCache = {};
        }
        return config;
      })
      .catch(function () { return config; });
  }

  function pathOf(id) {
    var entry = config.byId[id];
    if (entry) return entry.svgFile;
    return typeof id === 'string' && ID_RE.test(id) ? '/avatars/' + id + '.svg' : null;
  }

  // Sanitised SVG text of an avatar, or null when it cannot be read.
  function svgText(id) {
    var path = pathOf(id);
    if (!path) return Promise.resolve(null);
    if (!svgCache[path]) {
      svgCache[path] = fetch(origin() + path)
        .then(function (r) { return r.ok ? r.text() : null; })
        .then(function (text) {
          var svg = text !== null && window.TesmorSVG ? window.TesmorSVG.sanitize(text) : null;
          return svg ? new XMLSerializer().serializeToString(svg) : null;
        })
        .catch(function () { return null; });
      // A failure is not kept: the next render asks again.
      svgCache[path].then(function (t) { if (t === null) delete svgCache[path]; });
    }
    return svgCache[path];
  }

  function fallbackGlyph() {
    var svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 283.4 283.4');
    svg.setAttribute('class', 'avatar-fallback');
    svg.setAttribute('aria-hidden', 'true');
    var head = document.createElementNS(SVG_NS, 'circle');
    head.setAttribute('cx', '141.7');
    head.setAttribute('cy', '105');
    head.setAttribute('r', '48');
    var body = document.createElementNS(SVG_NS, 'path');
    body.setAttribute('d', 'M51.7 245c8-52 46-80 90-80s82 28 90 80');
    [head, body].forEach(function (el) {
      el.setAttribute('fill', 'none');
      el.setAttribute('stroke', 'currentColor');
      el.setAttribute('stroke-width', '14');
      el.setAttribute('stroke-linecap', 'round');
      svg.appendChild(el);
    });
    return svg;
  }

  // Draws avatar `id` into `el` (its previous content removed). Resolves true when the avatar
  // was drawn, false when the fallback glyph shows. A later render of the same element wins.
  function render(el, id) {
    if (!el || typeof el.appendChild !== 'function') return Promise.resolve(false);
    var ticket = {};
    el.__tesmorAvatarTicket = ticket;
    return ready.then(function () { return svgText(id); }).then(function (text) {
      if (el.__tesmorAvatarTicket !== ticket) return false;
      var svg = text !== null ? window.TesmorSVG.sanitize(text) : null;
      el.textContent = '';
      el.classList.add('tesmor-avatar');
      if (svg) {
        window.TesmorSVG.recolor(svg, { color: 'currentColor', fills: true });
        svg.setAttribute('aria-hidden', 'true');
        el.appendChild(svg);
        return true;
      }
      el.appendChild(fallbackGlyph());
      return false;
    });
  }

  var ready = loadPreset();

  window.TesmorAvatars = {
    render: render,
    fallbackGlyph: fallbackGlyph,
    svgText: svgText,
    ids: function () { return config.list.map(function (a) { return a.id; }); },
    // The avatar's display name, to be inserted as text.
    name: function (id) { return config.byId[id] ? config.byId[id].name : null; },
    get defaultAvatarId() { return config.defaultAvatarId; },
    get botAvatarId() { return config.botAvatarId; },
    ready: function () { return ready; },
    reload: function () { ready = loadPreset(); return ready; }
  };
})();
