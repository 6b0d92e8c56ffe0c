// A file chosen by the user for an editor (a picture or a document to put in): in the program
// through the host's own file dialog, since the web view opens no chooser for a page's file input;
// in a browser through a hidden file input. Answers {bytes, name}, with the file's path as `uri` in the
// program, or null when the user cancelled.

const isCancel = (e) => /cancel/i.test(`${e?.code ?? ''} ${e?.message ?? e}`);

// A page inside a frame has no host interface of its own: it uses its same-origin parent's.
function hostOf(win) {
  if (win.__kovaHost) return win.__kovaHost;
  try {
    return win.parent !== win ? win.parent.__kovaHost : undefined;
  } catch {
    return undefined; // a parent of another origin
  }
}

/** `accept`: the input's accept list ('.png,.jpg,image/png'); the host's dialog takes its extensions. */
export async function pickFile(win, { accept = '', parent = win.document.body } = {}) {
  const host = hostOf(win);
  if (host?.invoke) {
    let answer;
    try {
      const extensions = accept.split(',').map((a) => a.trim()).filter((a) => a.startsWith('.')).join(',');
      answer = await host.invoke('plugin:kova-native|pick_file', { payload: { accept: extensions } });
    } catch (e) {
      if (isCancel(e)) return null;
      throw e;
    }
    if (!answer?.uri) return null;
    // A parent's host answers with its own realm's buffer, which this page's streams refuse: a copy is ours.
    const bytes = new Uint8Array(await host.invoke('read_temp', { path: answer.uri })).slice();
    return { bytes, name: String(answer.uri).split('/').pop(), uri: String(answer.uri) };
  }
  return new Promise((resolve, reject) => {
    const input = win.document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.hidden = true;
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      if (!file) return resolve(null);
      file.arrayBuffer().then((b) => resolve({ bytes: new Uint8Array(b), name: file.name }), reject);
    });
    input.addEventListener('cancel', () => {
      input.remove();
      resolve(null);
    });
    parent.append(input);
    input.click();
  });
}
