// A stand-in for the program's global interface in bridge tests. It records every command in
// window.__hostCalls and answers from a small file system model set up by window.__hostPlan:
//   disk {path: text}, readOnly [path], opened [path] (the first take_opened), dialog "ok" | "cancel",
//   dialogUri (where the dialog saves), exportFail (every in-place write fails; {code, text}: a
//   coded failure), recent [entry],
//   update, applyError, defaults, maximized (see below).
(() => {
  // The program gives frames nothing; a test may ask for a double in frames too.
  if (window.top !== window && !(window.__hostPlan && window.__hostPlan.framesToo)) return;
  const plan = Object.assign({ disk: {}, readOnly: [], opened: [], dialog: 'ok', recent: [], exts: ['docx', 'xlsx', 'hwp', 'pdf'] }, window.__hostPlan || {});
  const calls = [];
  const temps = {};
  const handlers = [];
  let tempCount = 0;
  const enc = new TextEncoder();
  const dec = new TextDecoder();
  const base = (p) => p.split(/[/\\]/).filter(Boolean).pop();
  const fail = (text) => Promise.reject(text);

  function answer(cmd, args, options) {
    const p = args && args.payload;
    switch (cmd) {
      case 'take_opened': {
        const list = plan.opened;
        plan.opened = [];
        return list;
      }
      case 'plugin:kova-native|import_uri':
        if (!Object.hasOwn(plan.disk, p.uri)) return fail('No such file or directory (os error 2)');
        return { path: p.uri, name: base(p.uri), size: plan.disk[p.uri].length, mime: '', writable: !plan.readOnly.includes(p.uri), ms: 1 };
      case 'read_temp': {
        const text = Object.hasOwn(plan.disk, args.path) ? plan.disk[args.path] : temps[args.path];
        if (text === undefined) return fail('not allowed');
        return enc.encode(text).buffer;
      }
      case 'write_temp': {
        const name = decodeURIComponent(options.headers['x-name']);
        const path = `/tmp/kova-out/${++tempCount}/${name}`;
        temps[path] = dec.decode(args);
        return path;
      }
      case 'plugin:kova-native|export_to_uri':
        if (plan.exportFail || plan.readOnly.includes(p.uri)) {
          // A coded failure comes as the host's interface hands it over: an Error with a code.
          const coded = plan.exportFail && typeof plan.exportFail === 'object';
          return coded ? Promise.reject(Object.assign(new Error(plan.exportFail.text), { code: plan.exportFail.code })) : fail('Permission denied (os error 13)');
        }
        plan.disk[p.uri] = temps[p.path];
        return null;
      case 'plugin:kova-native|save_as': {
        if (plan.dialog !== 'ok') return fail('cancelled');
        const uri = plan.dialogUri || `${p.dir || '/home/user'}/${p.name}`.replace('//', '/');
        plan.disk[uri] = temps[p.path];
        return { uri, name: base(uri) };
      }
      case 'plugin:kova-native|pick_file':
        return plan.pick ? { uri: plan.pick } : fail('cancelled');
      case 'plugin:kova-native|share':
        return fail('share: 데스크톱에서는 쓰지 않습니다');
      case 'plugin:kova-native|reveal':
      case 'plugin:kova-native|open_url':
      case 'plugin:kova-native|set_bars':
        return null;
      case 'recent_list':
        return plan.recent;
      case 'assoc_exts':
        return plan.exts;
      case 'note_read':
        return fail('not-found');
      case 'recent_remove':
        plan.recent = plan.recent.filter((e) => e.uri !== args.uri);
        return null;
      // Updates: plan.update is the status record; plan.applyError makes update_apply fail.
      case 'update_status':
      case 'update_check':
        return plan.update || null;
      case 'update_settings':
        plan.update = Object.assign({}, plan.update, { auto: args.auto, channel: args.channel });
        return plan.update;
      case 'update_apply':
        return plan.applyError ? fail(plan.applyError) : null;
      // Default apps: plan.defaults {installed, items}, or a failure when missing.
      case 'default_apps':
        return plan.defaults ? plan.defaults : fail('default apps unavailable');
      case 'plugin:window|is_maximized':
        return !!plan.maximized;
      case 'plugin:window|toggle_maximize':
        plan.maximized = !plan.maximized;
        return null;
      default:
        return null;
    }
  }

  async function invoke(cmd, args, options = {}) {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    calls.push({ cmd, args: bytes ? { bytes: args.byteLength, name: decodeURIComponent(options.headers?.['x-name'] ?? '') } : JSON.parse(JSON.stringify(args ?? {})) });
    await null;
    return answer(cmd, args, options);
  }

  function listen(event, fn) {
    handlers.push({ event, fn });
    return Promise.resolve(() => {});
  }

  const current = Object.freeze({
    label: 'main',
    listen,
    close: () => invoke('plugin:window|close'),
    startDragging: () => invoke('plugin:window|start_dragging'),
    minimize: () => invoke('plugin:window|minimize'),
    toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
    isMaximized: () => invoke('plugin:window|is_maximized'),
    setTitle: (title) => invoke('plugin:window|set_title', { value: String(title) }),
  });
  window.__hostCalls = calls;
  window.__hostDisk = plan.disk;
  window.__hostPlanLive = plan;
  window.__hostEmit = (event, payload = null) => {
    for (const h of handlers) if (h.event === event) h.fn({ event, id: 0, payload });
  };
  Object.defineProperty(window, '__kovaHost', {
    value: Object.freeze({
      version: '0.0.0-test',
      invoke,
      listen,
      window: Object.freeze({ getCurrent: () => current }),
      app: Object.freeze({ getVersion: () => invoke('plugin:app|version') }),
    }),
  });
})();
