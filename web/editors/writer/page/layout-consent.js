// The loading session a document's first layout runs under: past the DOCX allowance of pages or layout
// time the person is asked, through the shared loading dialog, whether to go on. The dialog exists only
// while a question is open, so the pages already shown stay usable while the rest is laid out.
export function layoutSession({ signal, progress, name, makeSession }) {
  const approved = {};
  let asking = null;
  const onAbort = () => asking?.cancel();
  signal?.addEventListener?.('abort', onAbort);
  return {
    signal,
    progress,
    allowance: (metric) => approved[metric],
    async check(metric, value) {
      if ((approved[metric] ?? -Infinity) >= value) return;
      const session = makeSession?.(name());
      // Without the loading kit nobody can be asked: the layout stops at its budget.
      if (!session) throw new Error('큰 문서를 열기 위한 사용자 동의가 필요합니다.'); // i18n-skip: never shown, the layout stops
      Object.assign(session.approved, approved);
      asking = session;
      try {
        await session.check(metric, value);
        Object.assign(approved, session.approved);
      } finally {
        asking = null;
        session.close();
      }
    },
    dispose() {
      signal?.removeEventListener?.('abort', onAbort);
      asking?.close();
    },
  };
}
