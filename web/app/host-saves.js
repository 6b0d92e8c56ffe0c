// Saves that the desktop host writes itself. A tab counts as saved only once the host confirmed
// the write, and then only for exactly the state that was exported: the editor's revision is
// taken as the export starts and handed back to the editor with the confirmation.

export const SAVED_EVENT = 'kova-app-saved';

const pending = new Map(); // tab key → revisions of exports not yet answered, oldest first
const waiters = new Map(); // tab key → Set of functions waiting for the next answer

/** Whether a host bridge turns downloads into real saves. */
export const hostSaves = () => !!globalThis.window?.KovaApp;

/**
 * Notes the revision of a tab's document as its export starts; nothing without a host. The entry is
 * queued at once and its revision filled in when the editor answers, so that a confirmation arriving
 * meanwhile still pairs with its own export.
 */
export async function noteExport(key, handle) {
  if (!hostSaves() || !key || typeof handle?.automationInfo !== 'function') return;
  const entry = { revision: null, ready: null };
  entry.ready = (async () => {
    try {
      const revision = (await handle.automationInfo())?.revision ?? null;
      entry.revision = typeof revision === 'string' ? revision : null;
    } catch {
      entry.revision = null;
    }
  })();
  const list = pending.get(key) ?? [];
  list.push(entry);
  pending.set(key, list);
  await entry.ready;
}

/**
 * An editor's own download (its Save button or keys) is an export the shell did not start: noted
 * here so that the host's confirmation can tell the editor which state was written.
 */
export function noteEditorDownload(key, handle) {
  if ((pending.get(key)?.length ?? 0) > 0) return;
  noteExport(key, handle);
}

/**
 * Takes the oldest noted revision of a tab for an answer. The answer does not say which export it
 * belongs to, so the revision is `sure` only when every export still waiting had that same state;
 * otherwise confirming it could mark a newer, unwritten state as saved.
 */
export function takeRevision(list) {
  if (!Array.isArray(list) || list.length === 0) return { revision: null, sure: false };
  const revision = list.shift();
  const sure = typeof revision === 'string' && list.every((r) => r === revision);
  return { revision, sure };
}

/** The next answer of the host for a tab: {promise, cancel}. */
export function waitSaved(key) {
  let done;
  const promise = new Promise((resolve) => {
    done = resolve;
  });
  const set = waiters.get(key) ?? new Set();
  set.add(done);
  waiters.set(key, set);
  const cancel = () => {
    set.delete(done);
    if (set.size === 0 && waiters.get(key) === set) waiters.delete(key);
  };
  return { promise: promise.finally(cancel), cancel };
}

/**
 * Follows the host's answers. ok: the editor is told that the exported state was saved (its
 * dirty state then comes back from it); not ok: the tab shows unsaved changes again.
 * `handleOf(key)` and `setDirty(key, dirty)` are the tab model's.
 */
export function watchHostSaves({ handleOf, setDirty }) {
  const onSaved = async (event) => {
    const detail = event?.detail ?? {};
    const key = typeof detail.key === 'string' && detail.key ? detail.key : null;
    if (!key) return;
    const list = pending.get(key);
    if (list?.length) await Promise.all(list.map((entry) => entry.ready));
    const { revision, sure } = takeRevision((list ?? []).map((entry) => entry.revision));
    list?.shift();
    if (list && list.length === 0) pending.delete(key);
    for (const fn of [...(waiters.get(key) ?? [])]) fn(detail);
    if (detail.ok !== true) {
      setDirty(key, true);
      return;
    }
    const handle = handleOf(key);
    if (!sure || typeof handle?.acknowledgeSaved !== 'function') return;
    try {
      const result = await handle.acknowledgeSaved(revision);
      setDirty(key, !!result?.dirty);
    } catch (err) {
      // a closed tab, or an editor without acknowledgement: its own dirty report stands
      console.warn('[save] not acknowledged', err);
    }
  };
  document.addEventListener(SAVED_EVENT, onSaved);
  return () => document.removeEventListener(SAVED_EVENT, onSaved);
}
