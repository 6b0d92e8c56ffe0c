// Settings bridge of the HWP studio: runs first, in the head, before the studio. The host puts
// its settings on the frame element (__kovaEmbed); opened on its own the page keeps its own
// storage, downloads and input.
(function () {
  'use strict';
  var win = window;
  var doc = document;
  var root = doc.documentElement;
  var cfg = null;
  try {
    cfg = win.frameElement && win.frameElement.__kovaEmbed;
  } catch (e) {
    cfg = null; // a frame of another origin
  }
  if (!cfg || typeof cfg !== 'object') return;

  var define = function (name, value) {
    try {
      Object.defineProperty(win, name, { configurable: true, enumerable: true, get: function () { return value; } });
      return true;
    } catch (e) {
      return false;
    }
  };

  // 1. Chrome.
  if (cfg.chrome === 'headerless') root.setAttribute('data-kova-chrome', 'headerless');

  // 2. Interaction lock.
  var lockRecord = function () {
    try {
      var r = typeof cfg.interactionLock === 'function' ? cfg.interactionLock() : null;
      return r && typeof r === 'object' ? r : null;
    } catch (e) {
      return null;
    }
  };
  var isLocked = function () {
    var r = lockRecord();
    return !!(r && r.on);
  };
  var applyLock = function () {
    var r = lockRecord();
    if (r && r.on) {
      root.setAttribute('data-kova-interaction', r.chrome === 'keep' ? 'locked' : 'viewer');
      var active = doc.activeElement;
      if (active && active !== doc.body && typeof active.blur === 'function') active.blur();
    } else {
      root.removeAttribute('data-kova-interaction');
    }
  };
  win.__kovaEmbedApplyLock = applyLock;
  var REPORTED = { pointerdown: 1, keydown: 1, paste: 1, drop: 1 };
  var report = function (type) {
    try {
      if (typeof cfg.interactionBlocked === 'function') cfg.interactionBlocked(type);
    } catch (e) {
      // the host's listener failing must not let the input through
    }
  };
  var drop = function (event) {
    if (!event.isTrusted || !isLocked()) return;
    if ((event.type === 'touchstart' || event.type === 'touchend') && lockRecord().touchNavigation) return;
    event.stopImmediatePropagation();
    if (event.cancelable) event.preventDefault();
    if (REPORTED[event.type]) report(event.type);
    // A tap's press carries the finger's time, which double-tap zoom needs: told to the document.
    if (event.type === 'pointerdown' && lockRecord().touchNavigation) {
      doc.dispatchEvent(
        new win.CustomEvent('kova-locked-press', { detail: { x: event.clientX, y: event.clientY, timeStamp: event.timeStamp, target: event.target } }),
      );
    }
  };
  var types = Array.isArray(cfg.lockEvents) ? cfg.lockEvents : [];
  for (var i = 0; i < types.length; i++) {
    if (typeof types[i] === 'string') win.addEventListener(types[i], drop, { capture: true, passive: false });
  }
  win.addEventListener(
    'focusin',
    function (event) {
      if (!isLocked()) return;
      var t = event.target;
      if (t && t !== doc.body && typeof t.blur === 'function') t.blur();
    },
    true,
  );
  applyLock();

  // 3. Storage: the host's storage under its prefix, or memory that ends with the page.
  var memoryStore = function () {
    var map = new Map();
    return {
      get length() { return map.size; },
      key: function (n) { var k = Array.from(map.keys())[n]; return k === undefined ? null : k; },
      getItem: function (k) { k = String(k); return map.has(k) ? map.get(k) : null; },
      setItem: function (k, v) { map.set(String(k), String(v)); },
      removeItem: function (k) { map.delete(String(k)); },
      clear: function () { map.clear(); },
    };
  };
  var prefixedStore = function (real, prefix) {
    var own = function () {
      var out = [];
      for (var n = 0; n < real.length; n++) {
        var k = real.key(n);
        if (k !== null && k.indexOf(prefix) === 0) out.push(k.slice(prefix.length));
      }
      return out;
    };
    return {
      get length() { return own().length; },
      key: function (n) { var k = own()[n]; return k === undefined ? null : k; },
      getItem: function (k) { return real.getItem(prefix + String(k)); },
      setItem: function (k, v) { real.setItem(prefix + String(k), String(v)); },
      removeItem: function (k) { real.removeItem(prefix + String(k)); },
      clear: function () { var keys = own(); for (var n = 0; n < keys.length; n++) real.removeItem(prefix + keys[n]); },
    };
  };
  var local = null;
  if (cfg.storage === 'local') {
    try {
      local = prefixedStore(win.localStorage, typeof cfg.storagePrefix === 'string' ? cfg.storagePrefix : 'kova-embed:hwp:studio:');
    } catch (e) {
      local = null; // storage refused: memory below
    }
  }
  define('localStorage', local || memoryStore());
  define('sessionStorage', memoryStore());

  // 4. Studio settings.
  var SETTINGS = 'rhwp-settings';
  var settings = {};
  try {
    settings = JSON.parse(win.localStorage.getItem(SETTINGS) || '{}') || {};
  } catch (e) {
    settings = {};
  }
  if (typeof settings !== 'object' || Array.isArray(settings)) settings = {};
  var pick = function (v) { return v && typeof v === 'object' && !Array.isArray(v) ? v : {}; };
  var autosave = cfg.autosave === true;
  settings.theme = Object.assign({ mode: 'light', skin: 'default' }, pick(settings.theme), { skinChosen: true });
  settings.autosave = Object.assign({ recoveryIntervalMinutes: 10, idleDelaySeconds: 10 }, pick(settings.autosave), {
    recoveryEnabled: autosave,
    idleSaveEnabled: autosave,
  });
  try {
    win.localStorage.setItem(SETTINGS, JSON.stringify(settings));
  } catch (e) {
    // the settings last for this page
  }

  // 5. No recovery drafts, recent list or history without autosave.
  if (!autosave) define('indexedDB', undefined);

  // 6. Downloads through the host, with the save intent.
  if (typeof cfg.download === 'function') {
    define('showSaveFilePicker', undefined);
    var takeIntent = function () {
      var intent = null;
      var at = Number(win.__kovaSaveIntentAt);
      if (win.__kovaSaveIntent === 'save-as' && Number.isFinite(at) && Date.now() - at <= 600000) intent = 'save-as';
      try {
        delete win.__kovaSaveIntent;
        delete win.__kovaSaveIntentAt;
      } catch (e) {
        win.__kovaSaveIntent = undefined;
        win.__kovaSaveIntentAt = undefined;
      }
      return intent;
    };
    var passing = new WeakSet();
    var clickAnchor = HTMLAnchorElement.prototype.click;
    var handOver = function (a) {
      var intent = takeIntent();
      var name = a.getAttribute('download') || 'document.hwp';
      var fallback = function () {
        if (intent) a.dataset.kovaSave = intent;
        passing.add(a);
        try {
          clickAnchor.call(a);
        } finally {
          passing.delete(a);
        }
      };
      fetch(a.href)
        .then(function (res) { return res.blob(); })
        .then(function (blob) { return cfg.download({ blob: blob, name: name, intent: intent }); })
        .then(
          function (handled) { if (handled !== true) fallback(); },
          function () { fallback(); },
        );
    };
    var isDownload = function (a) {
      return a && a.hasAttribute('download') && /^(blob|data):/i.test(a.href || '');
    };
    // Links that are clicked from code never reach a listener when they are not in the document.
    HTMLAnchorElement.prototype.click = function () {
      if (!passing.has(this) && isDownload(this)) return handOver(this);
      return clickAnchor.call(this);
    };
    doc.addEventListener(
      'click',
      function (event) {
        var a = event.target && event.target.closest ? event.target.closest('a') : null;
        if (!isDownload(a) || passing.has(a)) return;
        event.preventDefault();
        handOver(a);
      },
      true,
    );
  }

  // 7. Theme, then the host learns the studio window.
  var theme = null;
  try {
    theme = typeof cfg.theme === 'function' ? cfg.theme() : null;
  } catch (e) {
    theme = null;
  }
  root.setAttribute('data-skin', (theme && theme.skin) || settings.theme.skin);
  root.setAttribute('data-theme', (theme && theme.theme) || settings.theme.mode);
  try {
    if (typeof cfg.init === 'function') cfg.init(win);
  } catch (e) {
    // the host's hook failing leaves the studio usable
  }
})();
