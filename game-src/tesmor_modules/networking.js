// Online client. For now it only owns the version line of the menus; the connection, lobby and
// presets come later. It paints the line once at load, where it would start loading the general
// settings, so an update failure recorded before it loaded shows from then on.
(function () {
  'use strict';

  var VERSION_TAG_IDS = ['versionTagJoin', 'versionTagChat', 'splashVersionTag'];

  function buildVersion() {
    try {
      if (typeof window.TesmorVersion !== 'function') return '';
      var v = window.TesmorVersion();
      return v === null || v === undefined ? '' : String(v);
    } catch (e) {
      return '';
    }
  }

  function updaterFailed() {
    try {
      return !!window.__tesmorUpdaterError;
    } catch (e) {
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

  window._applyVersionTags();
})();
