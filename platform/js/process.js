// The process plugin's calls under the script bridge.
(function () {
  'use strict';
  const bridge = window.__NATIVE__;
  if (!bridge || typeof bridge.invoke !== 'function' || bridge.process) return;
  const invoke = bridge.invoke;
  Object.defineProperty(bridge, 'process', {
    enumerable: true,
    value: Object.freeze({
      exit: function (code) { return invoke('plugin:process|exit', { code: code === undefined ? 0 : code }); },
      relaunch: function () { return invoke('plugin:process|restart'); }
    })
  });
})();
