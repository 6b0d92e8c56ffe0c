// The per-format "파일에 글꼴 포함" option and its settings row.

const memory = new Map();

export function embeddingOption(format, { window: win = globalThis, session, notice } = {}) {
  const key = `kova-embed-fonts-${format}`;
  const storage = () => {
    try {
      const s = win.localStorage;
      s.length; // throws where storage is blocked
      return s;
    } catch {
      return null;
    }
  };
  function get() {
    const s = storage();
    const v = s ? s.getItem(key) : memory.get(key);
    return v === 'true';
  }
  function set(value) {
    const text = value ? 'true' : 'false';
    const s = storage();
    if (s) s.setItem(key, text);
    else memory.set(key, text);
    win.dispatchEvent(new win.CustomEvent('kova-font-embedding-change', { detail: { format, value: !!value } }));
    return !!value;
  }

  function control(doc = win.document) {
    const row = doc.createElement('div');
    row.className = 'kova-font-embedding-option';
    const label = doc.createElement('label');
    const box = doc.createElement('input');
    box.type = 'checkbox';
    box.checked = get();
    box.addEventListener('change', () => set(box.checked));
    label.append(box, ' 파일에 글꼴 포함');
    const about = doc.createElement('p');
    about.textContent = '문서에서 사용한 글꼴 파일 전체를 포함합니다. 파일 크기가 커질 수 있으며, 포함할 수 없는 글꼴은 저장 전에 알려드립니다.';
    const status = doc.createElement('div');
    status.className = 'kova-font-embedding-status';
    status.setAttribute('role', 'status');
    const say = (text, error = false) => {
      status.textContent = text;
      status.toggleAttribute('data-error', error);
      notice?.(text, error);
    };
    const system = doc.createElement('button');
    system.type = 'button';
    system.textContent = '이 PC의 글꼴 표시';
    system.addEventListener('click', async () => {
      try {
        await session.loadSystem();
        say('글꼴 파일을 읽었습니다.');
      } catch (err) {
        say(err?.message ?? String(err), true);
      }
    });
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = '.ttf,.otf';
    input.multiple = true;
    input.hidden = true;
    input.addEventListener('change', async () => {
      const files = [...(input.files ?? [])];
      input.value = '';
      try {
        for (const file of files) await session.importFile(file);
        if (files.length) say('글꼴 파일을 추가했습니다.');
      } catch (err) {
        say(err?.message ?? String(err), true);
      }
    });
    const add = doc.createElement('button');
    add.type = 'button';
    add.textContent = '글꼴 파일 추가…';
    add.addEventListener('click', () => input.click());
    row.append(label, about, system, add, input, status);
    return row;
  }

  return { get, set, control };
}
