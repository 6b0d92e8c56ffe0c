// The engines a tab can mount, and which engine opens a file.
import { EXT, extensionOf } from './formats.js';

const row = (embed, rail, name, blank) => Object.freeze({ embed, rail, name, blank });

export const ENGINES = Object.freeze({
  writer: row('writer', 'writer', 'KOVA Writer', '새 문서.docx'),
  hwp: row('hwp', 'writer', 'KOVA Writer', '새 문서.hwpx'),
  md: row('md', 'writer', 'KOVA Writer', '새 문서.md'),
  spread: row('spread', 'spread', 'KOVA Spread', '새 통합 문서.xlsx'),
  slides: row('slides', 'present', 'KOVA Present', '새 프레젠테이션.pptx'),
  pdf: row('pdf', 'pdf', 'KOVA PDF', 'PDF'),
});

// The names editors give the documents they make. Shown and saved in the user's language; a
// file the user opened keeps its own name even when it happens to read the same.
const UNTITLED = /^(새 문서|새 통합 문서|통합 문서1|새 프레젠테이션)(\.[a-z]+)$/; // i18n-skip: matched, not shown

/** `name` in the user's language when it is an editor's name for a new document. */
export function untitledName(name, t) {
  const m = UNTITLED.exec(String(name ?? ''));
  return m ? `${t(m[1], 'file-name')}${m[2]}` : name;
}

export const RAIL_ENGINE = Object.freeze({ writer: 'writer', spread: 'spread', present: 'slides', pdf: 'pdf' });

export const isEngine = (id) => typeof id === 'string' && Object.hasOwn(ENGINES, id);
export const isRail = (id) => typeof id === 'string' && Object.hasOwn(RAIL_ENGINE, id);

/** The engine of a file by its extension, else "pdf" when its bytes begin with "%PDF", else null. */
export async function engineFor(file) {
  const ext = extensionOf(file?.name);
  if (ext && Object.hasOwn(EXT, ext)) return EXT[ext];
  try {
    const head = new Uint8Array(await file.slice(0, 5).arrayBuffer());
    if (head[0] === 0x25 && head[1] === 0x50 && head[2] === 0x44 && head[3] === 0x46) return 'pdf';
  } catch {
    // unreadable: no engine
  }
  return null;
}
