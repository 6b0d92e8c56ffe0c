// Saving and exporting. Every save is a download that the host receives; the text goes back in
// its own encoding, line end and mark, and characters the encoding cannot hold are asked about.
import { t } from './i18n.js';

const MIME = {
  md: 'text/markdown',
  txt: 'text/plain',
  html: 'text/html',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
};
const READ_ONLY = '읽기 전용 문서입니다.';
const UNSUPPORTED = '지원하지 않는 형식: {{0}}';

const baseName = (name) => String(name).replace(/\.[^.]*$/, '') || 'document';

export function makeSaver({ file, editor, host, flags, ui, ask, isReadOnly, afterSave }) {
  let exporters = null;
  const loadExporters = () => (exporters ??= import('../export/index.js'));

  function titleOf(text, meta) {
    if (meta?.title) return String(meta.title);
    const h = /^\s{0,3}#{1,6}\s+(.+?)\s*#*\s*$/m.exec(text);
    return h ? h[1] : baseName(file.name);
  }

  /** A Blob of the document in `format` (the export of the interface). */
  async function exportBlob(format) {
    const text = editor.text();
    if (format === 'md' || format === 'original') return new Blob([file.encode(text)], { type: MIME.md });
    if (format === 'txt') return new Blob([new TextEncoder().encode(text)], { type: MIME.txt });
    if (format === 'html' || format === 'docx' || format === 'pptx') {
      const ex = await loadExporters();
      const f = flags();
      if (format === 'html') return new Blob([await ex.exportHtml(text, { flags: f, title: titleOf(text, ex.metaOf(text, f)) })], { type: MIME.html });
      if (format === 'docx') return new Blob([await ex.exportDocx(text, { flags: f, title: ex.metaOf(text, f).title ?? baseName(file.name), resolveRelative: () => null })], { type: MIME.docx });
      return new Blob([await ex.exportPptx(text, { flags: f, title: titleOf(text, ex.metaOf(text, f)) })], { type: MIME.pptx });
    }
    throw new Error(t(UNSUPPORTED, format));
  }

  /** Hands a file to the host (or the browser): {handled (the host wrote it), saved}. */
  async function deliver(blob, name) {
    if (host?.download) {
      const answer = await host.download({ blob, name });
      return answer && typeof answer === 'object' ? answer : { handled: answer === true, saved: true };
    }
    const a = document.createElement('a');
    const url = URL.createObjectURL(blob);
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
    return { handled: false, saved: true };
  }

  async function encodeForSave(text) {
    try {
      return file.encode(text);
    } catch (err) {
      if (err.code !== 'unencodable') throw err;
      const question = t('{{0}} 로 쓸 수 없는 글자가 있습니다: {{1}}', file.encoding, err.characters.join(' '));
      if (!(await ask(question, t('UTF-8 로 저장')))) return null;
      file.useUtf8();
      return file.encode(text);
    }
  }

  async function save(saveAs) {
    if (isReadOnly()) {
      ui.note(t(READ_ONLY));
      return false;
    }
    const text = editor.text();
    const revision = file.revision;
    try {
      const bytes = await encodeForSave(text);
      if (!bytes) return false;
      if (saveAs) {
        window.__kovaSaveIntent = 'save-as';
        window.__kovaSaveIntentAt = Date.now();
      }
      let handled;
      try {
        const delivered = deliver(new Blob([bytes], { type: MIME.md }), file.name);
        // The intent belongs to this download only, not to whatever the wait lets run.
        delete window.__kovaSaveIntent;
        delete window.__kovaSaveIntentAt;
        const answer = await delivered;
        // A write the host did not confirm (failed, or its dialog cancelled) is no save.
        if (!answer.saved) return false;
        handled = answer.handled;
      } finally {
        delete window.__kovaSaveIntent;
        delete window.__kovaSaveIntentAt;
      }
      file.markSaved(revision);
      ui.note(handled ? t('{{0}} 에 저장했습니다.', file.name) : t('{{0}} 을(를) 내려받았습니다.', file.name));
      afterSave();
      return true;
    } catch (err) {
      if (err?.name === 'AbortError' || /cancel/i.test(String(err?.message))) return false;
      ui.note(t('저장하지 못했습니다: {{0}}', String(err?.message ?? err)));
      return false;
    }
  }

  /** The export commands of the ribbon: a download of another format. */
  async function download(format) {
    try {
      const blob = await exportBlob(format);
      await deliver(blob, `${baseName(file.name)}.${format}`);
      return true;
    } catch (err) {
      ui.note(t('내보내지 못했습니다: {{0}}', String(err?.message ?? err)));
      return false;
    }
  }

  return { save, exportBlob, download };
}
