// Ichitaro documents have no editor here: no public description of the format exists to build
// one from. A JTD-family file gets a plain message with a way to find it; one that is really RTF
// under a JTD name (Ichitaro's own export does this) opens as the RTF it is.
import { JTD_EXTS, extensionOf } from './formats.js';
import { choose, esc, fileName, t } from './ui.js';

export const isJtdName = (name) => JTD_EXTS.includes(extensionOf(name));

/** True when the bytes begin with the RTF signature "{\rtf". */
export async function isRtf(file) {
  try {
    const head = new Uint8Array(await file.slice(0, 5).arrayBuffer());
    return String.fromCharCode(...head) === '{\\rtf';
  } catch {
    return false;
  }
}

/** The same bytes under the name with its JTD extension replaced by ".rtf". */
export function asRtf(file) {
  const name = String(file.name).replace(/\.[^.]*$/, '') + '.rtf';
  return new File([file], name, { type: 'application/rtf' });
}

/** A byte count as people read it. */
export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

/**
 * The message for a JTD file that cannot be opened; offers to show the file in the file manager
 * when the page runs in the desktop program and the file came from a path.
 */
export async function tellUnopenable(file, uri) {
  const app = window.KovaApp;
  const canReveal = !!(uri && typeof app?.reveal === 'function' && app.localPath?.(uri));
  const buttons = [];
  if (canReveal) buttons.push({ value: 'reveal', label: t('파일 위치 열기') });
  buttons.push({ value: 'close', label: t('닫기'), kind: 'primary' });
  const answer = await choose({
    title: t('이치타로 문서는 열 수 없습니다'),
    body:
      `<p class="jtd-file">${fileName(file.name)} · ${esc(sizeText(file.size))}</p>` +
      `<p>${t('이 버전의 KOVA Suite는 이치타로(JTD·JTT·JTDC·JTTC) 형식을 열 수 없습니다. 이치타로에서 DOCX나 RTF로 저장한 뒤 열어 주세요.')}</p>`,
    buttons,
  });
  if (answer === 'reveal') await app.reveal(uri);
  return false;
}
