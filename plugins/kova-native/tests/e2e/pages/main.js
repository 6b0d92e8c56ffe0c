const host = window.__kovaHost;
const native = (command, payload) => host.invoke('plugin:kova-native|' + command, { payload });
// A refusal that carries a code arrives as an Error; its text is what the checks compare.
const failure = (promise) => promise.then((v) => ({ value: v }), (e) => ({ error: e instanceof Error ? e.message : String(e) }));

function report(name, ok, detail = '') {
  return host.invoke('report', { name, ok: !!ok, detail: String(detail) });
}

async function check(name, fn) {
  try {
    const [ok, detail] = await fn();
    await report(name, ok, detail);
  } catch (e) {
    await report(name, false, 'threw ' + (e && e.message ? e.message : e));
  }
}

const LISTED = ['import_uri', 'export_to_uri', 'save_as', 'pick_file', 'reveal', 'open_url', 'set_bars'];
const NEAR = ['Import_uri', 'import_uri ', 'importUri', 'set_bar', 'SET_BARS', 'print', 'share', 'launch_urls'];

window.addEventListener('DOMContentLoaded', async () => {
  const fixture = await host.invoke('fixture', {});

  await check('names', async () => {
    const bad = [];
    for (const name of LISTED) {
      const r = await failure(native(name, {}));
      if (r.error === `Command ${name} not found`) bad.push(name);
    }
    for (const name of NEAR) {
      const r = await failure(native(name, {}));
      if (r.error !== `Command ${name} not found`) bad.push(name + '=' + JSON.stringify(r));
    }
    return [bad.length === 0, bad.join(' ')];
  });

  await check('binding', async () => {
    const missing = await failure(host.invoke('plugin:kova-native|import_uri', {}));
    const raw = await failure(host.invoke('plugin:kova-native|import_uri', new Uint8Array([1, 2])));
    const ok = missing.error === 'invalid args `payload` for command `import_uri`: command import_uri missing required key payload'
      && raw.error !== undefined && raw.error.startsWith('invalid args `payload` for command `import_uri`: ');
    return [ok, JSON.stringify([missing, raw])];
  });

  await check('import', async () => {
    const rec = await native('import_uri', { uri: 'file://' + encodeURI(fixture.docx) });
    const ok = Object.keys(rec).join(',') === 'mime,ms,name,path,size,writable'
      && rec.path === fixture.docx && rec.name === '보고서 1.docx' && rec.size === 5 && rec.writable === true
      && rec.mime === 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
    return [ok, JSON.stringify(rec)];
  });

  await check('answers', async () => {
    const got = [
      await failure(native('import_uri', null)),
      await failure(native('import_uri', { uri: 7 })),
      await failure(native('import_uri', { uri: fixture.folder })),
      await failure(native('set_bars', 5)),
    ];
    const want = [
      { error: 'uri 가 없습니다' },
      { error: 'uri 가 없습니다' },
      { error: '파일이 아닙니다: ' + fixture.folder },
      { value: null },
    ];
    return [JSON.stringify(got) === JSON.stringify(want), JSON.stringify(got)];
  });

  await check('in-flight', async () => {
    const [a, b, c] = await Promise.all([
      failure(native('import_uri', { uri: fixture.docx })),
      failure(native('set_bars', {})),
      failure(native('import_uri', { uri: fixture.docx + '.missing.bin' })),
    ]);
    const ok = a.value && a.value.size === 5 && b.value === null
      && c.error === '이 파일은 열 수 없습니다: ' + fixture.docx + '.missing.bin';
    return [ok, JSON.stringify([a, b, c])];
  });
  await check('write-back', async () => {
    const saved = await failure(native('export_to_uri', { uri: fixture.docx, path: fixture.saved }));
    const again = await native('import_uri', { uri: fixture.docx });
    const refused = await failure(native('export_to_uri', { uri: fixture.docx + '.other', path: fixture.saved }));
    const links = [
      await failure(native('open_url', { url: 'javascript:alert(1)' })),
      await failure(native('reveal', { uri: 'relative.docx' })),
    ];
    const ok = JSON.stringify(saved) === '{"value":{}}' && again.size === 'written back'.length
      && refused.error === '이 위치에는 저장할 수 없습니다: ' + fixture.docx + '.other'
      && JSON.stringify(links) === JSON.stringify([{ error: '열 수 없는 주소입니다' }, { error: '파일 경로가 아닙니다' }]);
    return [ok, JSON.stringify([saved, again.size, refused, links])];
  });
  document.getElementById('status').textContent = 'done';
});
