// The updater plugin's calls on the framework's script bridge. Without the bridge it does nothing.
(function () {
  'use strict';
  var bridge = window.__NATIVE__;
  if (!bridge || typeof bridge.invoke !== 'function') return;
  var plugin = bridge.updater || {};
  // Resolves to null, or to {version, currentVersion, notes, date} for an offered update.
  plugin.check = function () {
    return bridge.invoke('plugin:updater|check', {});
  };
  bridge.updater = plugin;
})();
