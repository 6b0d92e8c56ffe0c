// The host's command channel and events as the bridge uses them.

/**
 * A host failure as {code, text}. The host rejects with a plain text, or with an Error whose
 * message is that text and whose `code` names the kind of failure; the page's own failures are errors.
 */
export function hostError(err) {
  const text = typeof err === 'string' ? err : err && err.message ? String(err.message) : String(err);
  return { code: typeof err?.code === 'string' && err.code ? err.code : null, text };
}

// The host writes its texts in Korean; where a failure's code says what went wrong, the page words it in
// the user's language instead (the bridge's phrase table translates these).
// i18n-skip-begin
const CODE_TEXTS = {
  'read-only': '다른 프로그램이 파일을 쓰고 있거나 읽기 전용입니다',
  'disk-full': '디스크에 남은 공간이 없습니다',
  'no-folder': '저장할 폴더가 없습니다',
};
// i18n-skip-end

/** The text of a host failure, whichever form it came in; with `t`, a coded failure in the user's language. */
export const errorText = (err, t = null) => {
  const { code, text } = hostError(err);
  return t && code && Object.hasOwn(CODE_TEXTS, code) ? t(CODE_TEXTS[code]) : text;
};

/** A failure coded "cancelled", or whose text contains "cancel", is a silent cancel (a dialog the user closed). */
export const isCancel = (err) => {
  const { code, text } = hostError(err);
  return (code !== null && /cancel/i.test(code)) || /cancel/i.test(text);
};

export function makeHost(win) {
  const api = win.__kovaHost;
  const invoke = (cmd, args, options) => api.invoke(cmd, args, options);
  const plugin = (cmd, payload) => api.invoke(`plugin:kova-native|${cmd}`, { payload });

  /** Events addressed to this window; the global listener only when the window object is missing. */
  function listen(event, fn) {
    let current = null;
    try {
      current = api.window?.getCurrent?.() ?? null;
    } catch {
      current = null;
    }
    if (current && typeof current.listen === 'function') return current.listen(event, fn);
    return api.listen(event, fn);
  }

  /** Writes bytes to a new temporary file of the host; answers its path. */
  const writeTemp = (bytes, name) => invoke('write_temp', bytes, { headers: { 'x-name': encodeURIComponent(name) } });

  return { api, invoke, plugin, listen, writeTemp };
}
