// The key-value store plugin's calls under the script bridge: one store per file of the
// application's data directory.
(function () {
  'use strict';
  const bridge = window.__NATIVE__;
  if (!bridge || typeof bridge.invoke !== 'function' || bridge.store) return;
  const invoke = bridge.invoke;

  function call(command, args) { return invoke('plugin:store|' + command, args); }

  function Store(rid, path) {
    this.rid = rid;
    this.path = path;
  }
  Store.prototype.set = function (key, value) {
    return call('set', { rid: this.rid, key: key, value: value === undefined ? null : value });
  };
  // The value, or undefined when the key is absent.
  Store.prototype.get = function (key) {
    return call('get', { rid: this.rid, key: key }).then(function (found) {
      return found[1] ? found[0] : undefined;
    });
  };
  ['has', 'delete'].forEach(function (command) {
    Store.prototype[command] = function (key) { return call(command, { rid: this.rid, key: key }); };
  });
  ['clear', 'reset', 'keys', 'values', 'entries', 'length', 'reload', 'save'].forEach(function (command) {
    Store.prototype[command] = function () { return call(command, { rid: this.rid }); };
  });

  Object.defineProperty(bridge, 'store', {
    enumerable: true,
    value: Object.freeze({
      Store: Store,
      // options: { defaults: {…}, autoSave: true|false }
      load: function (path, options) {
        const args = Object.assign({}, options || {}, { path: path });
        return call('load', args).then(function (rid) { return new Store(rid, path); });
      },
      // The store already loaded from `path`, or null.
      get: function (path) {
        return call('get_store', { path: path }).then(function (rid) { return rid === null ? null : new Store(rid, path); });
      }
    })
  });
})();
