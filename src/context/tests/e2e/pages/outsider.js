'use strict';
(async function () {
  const { expect } = window.gateChecks;
  await expect('outsider-plugin', 'plugin:app|version', false, 'Command plugin:app|version not allowed by ACL');
  await expect('outsider-app-command', 'recent_list', true, []);
})();
