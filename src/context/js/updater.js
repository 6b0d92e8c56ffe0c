// The updater component's page script. It only extends the host's global interface; on a page without
// one (a frame, a plain browser) it does nothing.
(function () {
  'use strict';
  const host = window.__kovaHost;
  if (!host || typeof host.invoke !== 'function' || !Object.isExtensible(host)) return;
  const call = (command, args) => host.invoke('plugin:updater|' + command, args === undefined ? {} : args);
  Object.defineProperty(host, 'updater', {
    value: Object.freeze({
      check: (options) => call('check', options),
      download: (rid, options) => call('download', { rid, ...options }),
      install: (rid) => call('install', { rid }),
      downloadAndInstall: (rid, options) => call('download_and_install', { rid, ...options }),
    }),
    enumerable: true,
  });
})();
