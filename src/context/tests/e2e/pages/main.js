'use strict';
(async function () {
  const { expect, report } = window.gateChecks;
  const acl = (cmd) => 'Command ' + cmd + ' not allowed by ACL';
  await expect('window-query', 'plugin:window|is_maximized', true, false);
  await expect('app-version', 'plugin:app|version', true, '0.2.4');
  await expect('acl-window', 'plugin:window|set_size', false, acl('plugin:window|set_size'));
  await expect('acl-updater', 'plugin:updater|check', false, acl('plugin:updater|check'));
  await expect('acl-native-unknown', 'plugin:kova-native|nope', false, acl('plugin:kova-native|nope'));
  await expect('tray', 'plugin:tray|new', false, 'plugin tray not found');
  await expect('granted-unserved', 'plugin:window|title', false, 'Command title not found');
  await expect('app-command', 'recent_list', true, []);
  await expect('app-unknown', 'no_such_command', false, 'Command no_such_command not found');
  try {
    const unlisten = await window.__kovaHost.window.getCurrent().listen('kova://opened', () => {});
    await report('listen', typeof unlisten === 'function');
  } catch (e) {
    await report('listen', false, String(e));
  }
  await report('interface-intact', typeof window.__kovaHost.invoke === 'function' && window.__kovaHost.version === '0.2.4');
  await window.__kovaHost.invoke('open_outsider');
  document.getElementById('out').textContent = 'main checks sent';
})();
