// Online client. It owns the version line of the menus, painted once at load, where it would
// start loading the general settings, so an update failure recorded before it loaded shows from
// then on; and the address of the game server's socket, which the lobby opens through
// TesmorNet.connect().
(function () {
  'use strict';

  var VERSION_TAG_IDS = ['versionTagJoin', 'versionTagChat', 'splashVersionTag'];

  function buildVersion() {
    try {
      if (typeof window.TesmorVersion !== 'function') return '';
      var v = window.TesmorVersion();
      return v === null || v === undefined ? '' : String(v);
    } catch {
      return '';
    }
  }

  function updaterFailed() {
    try {
      return !!window.__tesmorUpdaterError;
    } catch {
      return false;
    }
  }

  // Arguments are ignored: it is also used directly as an event callback.
  window._applyVersionTags = function () {
    var version = buildVersion();
    var text = 'running TESMOR ' + (version !== '' ? version : 'VERSION UNKNOWN');
    if (updaterFailed()) text += ' — auto-update failed';
    for (var i = 0; i < VERSION_TAG_IDS.length; i++) {
      var el = document.getElementById(VERSION_TAG_IDS[i]);
      if (el) el.textContent = text;
    }
  };

  // The game server's host (the page's own when no server origin is set), the path "/ws", "wss"
  // for an https origin, and in token mode the session token as the `token` query parameter.
  function socketUrl() {
    var bridge = window.TesmorToken;
    var origin = bridge && typeof bridge.serverOrigin === 'function' ? bridge.serverOrigin() : null;
    var at = origin !== null ? new URL(origin) : window.location;
    var scheme = at.protocol.indexOf('https') === 0 ? 'wss' : 'ws';
    var token = bridge && typeof bridge.get === 'function' ? bridge.get() : null;
    return scheme + '://' + at.host + '/ws' + (token ? '?token=' + encodeURIComponent(token) : '');
  }

  // Opens the socket; null when the browser refuses the address.
  function connect() {
    try {
      return new WebSocket(socketUrl());
    } catch {
      return null;
    }
  }

  window.TesmorNet = { socketUrl: socketUrl, connect: connect };

  window._applyVersionTags();
})();
