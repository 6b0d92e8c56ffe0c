// Saving an editor's download: back over the document's own file when that is safe, else
// through the host's save dialog. A tab counts as saved only once the host confirmed the write.
import { errorText, hostError, isCancel } from './host.js';
import { folderOf, localPath, sameDocName } from './names.js';
import { LOOSE, suiteTabs } from './origins.js';

const SHARE_WINDOW_MS = 20_000;

// The name an editor offered when "save as" gave its tab a new file. The editor keeps offering that
// old name, so without this its next plain save would ask for a place again.
const offeredFor = new WeakMap(); // DocOrigin → download name

export function makeSaving(ctx) {
  const { win, doc, host, mark, toast, t, origins, state, recent } = ctx;

  const tabKeys = () => new Set((suiteTabs(win)?.snapshot()?.tabs ?? []).map((tab) => tab.key));

  /**
   * The tab a download belongs to and its origin. A download that names its tab is that tab's;
   * otherwise the file name decides, and a name that more than one tab carries decides nothing:
   * such a save never goes in place and gives no tab a new origin.
   */
  function target(name, given) {
    const tabs = suiteTabs(win);
    if (!tabs) return { key: LOOSE, record: origins.loose, candidates: [LOOSE] };
    const snap = tabs.snapshot() ?? {};
    const list = snap.tabs ?? [];
    // A tab that is gone keeps its key: its file then goes through the dialog, never to a namesake.
    if (given) return { key: given, record: origins.docs.get(given) ?? null, candidates: [given] };
    const originOf = (tab) => origins.docs.get(tab.key) ?? null;
    const nameOf = (tab) => originOf(tab)?.name ?? tab.name;
    const front = list.find((tab) => tab.key === snap.activeKey) ?? null;
    const matching = list.filter((tab) => sameDocName(name, nameOf(tab)));
    if (matching.length > 1) return { key: null, record: null, candidates: matching.map((tab) => tab.key) };
    const chosen =
      (front && sameDocName(name, nameOf(front)) ? front : null) ??
      list.find((tab) => originOf(tab) && sameDocName(name, originOf(tab).name)) ??
      list.find((tab) => !originOf(tab) && sameDocName(name, tab.name)) ??
      front;
    if (!chosen) return { key: null, record: null, candidates: [] };
    return { key: chosen.key, record: originOf(chosen), candidates: [chosen.key] };
  }

  /** Tells the tab's editor side and the close flow how the save ended. */
  function settle(goal, result) {
    if (result.ok) {
      if (goal.key !== null) origins.markUnsaved(goal.key, false);
    } else {
      for (const key of goal.candidates) origins.markUnsaved(key, true);
    }
    doc.dispatchEvent(new win.CustomEvent('kova-app-saved', { detail: { key: goal.key, ...result } }));
    return result;
  }

  async function share(blob, name) {
    const path = await host.writeTemp(await blob.arrayBuffer(), name);
    return host.plugin('share', { path, name, mime: blob.type || null });
  }

  function shareCurrent() {
    const button = doc.querySelector('#m-bar [data-m=save]');
    if (!button) {
      toast(t('공유할 문서가 없습니다'), true);
      return;
    }
    state.shareAt = Date.now();
    button.click();
  }

  async function shareDownload(href, name) {
    try {
      await share(await (await win.fetch(href)).blob(), name);
      mark('share:done', { name });
    } catch (err) {
      mark('share:error', { message: errorText(err) });
      toast(t('공유하지 못했습니다: ') + errorText(err, t), true);
    }
    return { ok: false, shared: true };
  }

  async function save(href, name, intent = null, { key: given = null } = {}) {
    const shareAt = state.shareAt;
    state.shareAt = 0;
    if (shareAt && Date.now() - shareAt < SHARE_WINDOW_MS) return shareDownload(href, name);
    mark('save:start', { name, intent });
    // Decided before the first wait: a tab closed by "save and close" leaves right after its click.
    // An export belongs to no tab: it never goes in place, gives no tab a new file and leaves every
    // tab's unsaved state as it was; it is only offered beside its document.
    const exporting = intent === 'export';
    const beside = target(name, given);
    const goal = exporting ? { key: null, record: null, candidates: [] } : beside;
    const { key, record } = goal;
    let inPlaceFailure = null;
    try {
      const blob = await (await win.fetch(href)).blob();
      const bytes = blob.size;
      const started = win.performance.now();
      const temp = await host.writeTemp(await blob.arrayBuffer(), name);
      mark('save:temp', { bytes, ms: Math.round(win.performance.now() - started) });
      const sameDoc = record && (sameDocName(name, record.name) || (offeredFor.has(record) && sameDocName(name, offeredFor.get(record))));
      if (intent !== 'save-as' && record && record.writable && sameDoc) {
        try {
          await host.plugin('export_to_uri', { uri: record.uri, path: temp });
          mark('save:in-place', { name, bytes, key });
          toast(t('원래 파일에 저장했습니다'));
          return settle(goal, { ok: true, uri: record.uri, name: record.name, inPlace: true });
        } catch (err) {
          const why = hostError(err);
          inPlaceFailure = errorText(err, t);
          mark('save:in-place-failed', { message: why.text, code: why.code });
          // The save-as dialog that follows must not come without a word on why.
          toast(t('원래 파일에 저장하지 못했습니다: ') + inPlaceFailure, true);
        }
      }
      if (intent !== 'save-as' && record && !record.writable && sameDoc) {
        // A file the user may not write to: the dialog that follows says nothing of why it came.
        inPlaceFailure = t('원래 파일은 읽기 전용입니다. 다른 이름으로 저장하세요.');
        toast(inPlaceFailure, true);
      }
      const near = exporting ? beside.record : record;
      const dir = near && localPath(near.uri) ? folderOf(near.uri) : null;
      const answer = await host.plugin('save_as', { path: temp, name, mime: blob.type || null, dir });
      const origin = { uri: answer.uri, name: answer.name || name, writable: true };
      if (key === LOOSE || (key !== null && tabKeys().has(key))) {
        if (!sameDocName(name, origin.name)) offeredFor.set(origin, name);
        origins.set(key, origin);
      }
      mark('save:as', { name, bytes, key });
      recent.add({ uri: origin.uri, name: origin.name, source: 'KOVA Suite에서 저장', cache: temp, writable: true, size: bytes });
      toast(t('저장했습니다'));
      return settle(goal, { ok: true, uri: origin.uri, name: origin.name, inPlace: false });
    } catch (err) {
      const cancelled = isCancel(err);
      if (cancelled) {
        mark('save:cancel', { key });
        // The file was not written and the user left the dialog: the reason stays in view.
        if (inPlaceFailure !== null) toast(t('저장하지 못했습니다: ') + inPlaceFailure, true);
      } else {
        mark('save:error', { message: errorText(err), key });
        toast(t('저장하지 못했습니다: ') + errorText(err, t), true);
      }
      return settle(goal, { ok: false, cancelled });
    }
  }

  return { save, share, shareCurrent };
}
