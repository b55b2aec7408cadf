// Theme engine, the part the page needs before any menu exists: the four font roles and the
// image keys of the menu theme. Font roles are CSS custom properties on the root element
// (--font-ui, --font-title, --font-buttons, --font-panel): the page's own faces until the font
// preset is read, then the preset's families. Icons are fetched by key, sanitised, inlined with
// their stroke colour and width overridden (fills left as drawn); an icon that cannot be read
// leaves its place empty. Places in the markup name their key with data-theme-icon.
(function () {
  'use strict';

  var FONT_PRESET = '/presets/font-config.json';
  var MENU_PRESET = '/presets/menu-config.json';
  var FONT_ROLE_DEFAULTS = {
    ui: "'JetBrains Mono', monospace",
    title: "'Crimson Pro', serif",
    buttons: "'JetBrains Mono', monospace",
    panel: "'JetBrains Mono', monospace"
  };
  var ROLES = ['ui', 'title', 'buttons', 'panel'];
  var IMAGE_DEFAULTS = {
    panelToggle: '/images/panel-toggle/arrow.svg',
    chatNotify: '/images/chat-notify/notify.svg',
    challengeIcon: '/images/lobby-icons/challenge.svg',
    watchIcon: '/images/lobby-icons/watch.svg',
    blockedIcon: '/images/lobby-icons/blocked.svg',
    splashLogo: null
  };
  // Stroke width of an icon in percent of its view-box span, unless the key's entry sets one.
  var DEFAULT_STROKE_PCT = 3;
  // A font-family list: names, quoted names, commas. Nothing that could open another value.
  var FAMILY_RE = /^[A-Za-z0-9 _\-.,'"]{1,200}$/;

  var roles = {};
  var menu = null;

  function applyRoles(next) {
    var style = document.documentElement.style;
    for (var i = 0; i < ROLES.length; i++) {
      roles[ROLES[i]] = next[ROLES[i]];
      style.setProperty('--font-' + ROLES[i], next[ROLES[i]]);
    }
  }

  function familiesOf(doc) {
    var next = {};
    for (var i = 0; i < ROLES.length; i++) {
      var role = ROLES[i];
      var f;
      try { f = doc.roles[role].family; } catch { f = null; }
      next[role] = typeof f === 'string' && FAMILY_RE.test(f.trim()) ? f.trim() : FONT_ROLE_DEFAULTS[role];
    }
    return next;
  }

  function readJson(path) {
    return fetch(path, { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (j) { return j && typeof j === 'object' && !Array.isArray(j) ? j : null; })
      .catch(function () { return null; });
  }

  function loadFonts() {
    return readJson(FONT_PRESET).then(function (doc) {
      if (doc) applyRoles(familiesOf(doc));
      return fontRoles();
    });
  }

  function fontRoles() {
    var out = {};
    for (var i = 0; i < ROLES.length; i++) out[ROLES[i]] = roles[ROLES[i]];
    return out;
  }

  function isRootPath(p) {
    return typeof p === 'string' && p.charAt(0) === '/' && p.charAt(1) !== '/' && p.indexOf('\\') === -1;
  }

  // The menu entry of an image key ("socials.N" for the N-th social link), or null.
  function entryOf(key) {
    if (!menu) return null;
    var m = /^socials\.(\d+)$/.exec(key);
    if (m) {
      var items = menu.socials && Array.isArray(menu.socials.items) ? menu.socials.items : [];
      return items[Number(m[1])] || null;
    }
    var e = menu[key];
    return e && typeof e === 'object' ? e : null;
  }

  // The path of an image key: the theme's, else the key's default; null when there is none.
  function imagePath(key) {
    var entry = entryOf(key);
    var p = entry ? (/^socials\./.test(key) ? entry.svgFile : entry.url) : null;
    if (isRootPath(p)) return p;
    return Object.prototype.hasOwnProperty.call(IMAGE_DEFAULTS, key) ? IMAGE_DEFAULTS[key] : null;
  }

  function withTime(path) {
    return path + (path.indexOf('?') === -1 ? '?' : '&') + 't=' + Date.now();
  }

  // Fetches and draws the icon of `key` into `el`; the place is left empty when it cannot be
  // read. `opts.color` and `opts.width` (percent of the view-box span) override the entry's own
  // `color` and `strokeWidth`. Resolves true when an icon was drawn.
  function renderIcon(el, key, opts) {
    if (!el || typeof el.appendChild !== 'function') return Promise.resolve(false);
    var ticket = {};
    el.__tesmorIconTicket = ticket;
    var o = opts || {};
    var entry = entryOf(key) || {};
    var path = imagePath(key);
    var done = function (svg) {
      if (el.__tesmorIconTicket !== ticket) return false;
      el.textContent = '';
      el.classList.toggle('icon-empty', !svg);
      if (!svg) return false;
      var pct = Number(o.width !== undefined ? o.width : entry.strokeWidth);
      if (!isFinite(pct) || pct <= 0) pct = DEFAULT_STROKE_PCT;
      var span = window.TesmorSVG.viewBoxSpan(svg) || 283.4;
      var color = typeof (o.color || entry.color) === 'string' ? (o.color || entry.color) : 'currentColor';
      window.TesmorSVG.recolor(svg, { color: color, width: (pct * span) / 100 });
      svg.setAttribute('aria-hidden', 'true');
      el.appendChild(svg);
      return true;
    };
    if (!path || !window.TesmorSVG) return Promise.resolve(done(null));
    return fetch(withTime(path), { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.text() : null; })
      .catch(function () { return null; })
      .then(function (text) { return done(text !== null ? window.TesmorSVG.sanitize(text) : null); });
  }

  // Draws every place of the page that names an image key.
  function applyIcons(root) {
    var places = (root || document).querySelectorAll('[data-theme-icon]');
    return Promise.all(Array.prototype.map.call(places, function (el) {
      return renderIcon(el, el.getAttribute('data-theme-icon'));
    }));
  }

  function loadMenu() {
    return readJson(MENU_PRESET).then(function (doc) {
      menu = doc;
      return applyIcons();
    }).then(function () {
      try { window.dispatchEvent(new Event('menu-theme-applied')); } catch { /* none listening */ }
    });
  }

  applyRoles(FONT_ROLE_DEFAULTS);
  var fontsReady = loadFonts();
  var menuReady = loadMenu();

  window.TesmorTheme = {
    FONT_ROLE_DEFAULTS: Object.freeze(Object.assign({}, FONT_ROLE_DEFAULTS)),
    IMAGE_KEYS: Object.keys(IMAGE_DEFAULTS),
    fontRoles: fontRoles,
    imagePath: imagePath,
    renderIcon: renderIcon,
    applyIcons: applyIcons,
    ready: function () { return Promise.all([fontsReady, menuReady]).then(function () {}); },
    reload: function () {
      fontsReady = loadFonts();
      menuReady = loadMenu();
      return this.ready();
    }
  };
})();
