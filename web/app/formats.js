// The format table: which rail and engine open each extension, and the lists made from it.

export const RAILS = Object.freeze(
  [
    { id: 'writer', name: 'KOVA Writer', headline: ['hwp', 'hwpx', 'docx', 'doc', 'md'] },
    { id: 'spread', name: 'KOVA Spread', headline: ['xlsx', 'xls', 'csv', 'ods'] },
    { id: 'present', name: 'KOVA Present', headline: ['pptx', 'ppt', 'odp'] },
    { id: 'pdf', name: 'KOVA PDF', headline: ['pdf'] },
  ].map((r) => Object.freeze({ ...r, headline: Object.freeze(r.headline) })),
);

const family = (rail, engine, name, keep, convert, note = '', more = '') =>
  Object.freeze({
    rail,
    engine,
    name,
    keep: Object.freeze(keep ? keep.split(' ') : []),
    convert: Object.freeze(convert ? convert.split(' ') : []),
    note,
    ...(more ? { more } : {}),
  });

export const FAMILIES = Object.freeze([
  family('writer', 'hwp', '한글', 'hwp hwpx', ''),
  family('writer', 'writer', '워드', 'docx dotx docm dotm', 'doc dot', 'DOC·DOT는 DOCX 사본으로 엽니다'),
  family('writer', 'md', 'Markdown', 'md markdown mdown mkd mkdn mdwn mdtxt mdtext mdx', '', '원문 그대로 저장합니다'),
  family('writer', 'writer', '오픈 문서 (문서)', '', 'odt ott'),
  family('writer', 'writer', '텍스트와 웹', '', 'txt rtf html htm hml'),
  family('spread', 'spread', '한셀', 'cell', ''),
  family('spread', 'spread', '엑셀', 'xlsx xlsm xlsb xltx xltm', 'xls xlt', 'XLS·XLT는 XLSX 사본으로 엽니다'),
  family('spread', 'spread', 'CSV와 TSV', '', 'csv tsv', 'CSV로 내보낼 수도 있습니다'),
  family('spread', 'spread', '오픈 문서 (표)', '', 'ods ots'),
  family('present', 'slides', '한쇼', 'show', ''),
  family('present', 'slides', '파워포인트', 'pptx pptm ppsx ppsm potx potm', 'ppt pps pot', 'PPT·PPS·POT는 PPTX 사본으로 엽니다'),
  family('present', 'slides', '오픈 문서 (발표)', '', 'odp otp'),
  family('present', 'slides', 'Office 테마', '', 'thmx', '발표 자료에 테마를 입힙니다', '발표 자료에 테마로 입혀져요.'),
  family('pdf', 'pdf', 'PDF', 'pdf', '', '확장자가 없어도 PDF면 알아봅니다'),
]);

/**
 * Ichitaro documents: recognised so that they get an honest message instead of an editor, and
 * offered by no dialog or list. A file with such a name that is really RTF opens as RTF.
 */
export const JTD_EXTS = Object.freeze(['jtd', 'jtt', 'jtdc', 'jttc']);

const extsOf = (f) => [...f.keep, ...f.convert];
const dotted = (list) => list.map((e) => `.${e}`).join(',');

/** Extension → engine. An extension in two families would be ambiguous, so the table refuses it. */
export const EXT = (() => {
  const map = Object.create(null);
  for (const f of FAMILIES) {
    for (const ext of extsOf(f)) {
      if (map[ext]) throw new Error(`extension in two families: ${ext}`);
      map[ext] = f.engine;
    }
  }
  return Object.freeze(map);
})();

export const ACCEPT = dotted(FAMILIES.flatMap(extsOf));

/** The picker filter for a rail or an engine; ACCEPT when the key names neither. */
export function acceptFor(key) {
  const hits = FAMILIES.filter((f) => f.rail === key || f.engine === key);
  return hits.length > 0 ? dotted(hits.flatMap(extsOf)) : ACCEPT;
}

export const FORMATS_TEXT = RAILS.map((r) => r.headline.map((e) => e.toUpperCase()).join('·')).join(' · ');

/** The extension of a name: the run of letters and digits after its last dot, lower-cased; "" without one. */
export function extensionOf(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  if (dot < 0) return '';
  const m = /^[\p{L}\p{N}]+/u.exec(text.slice(dot + 1));
  return m ? m[0].toLowerCase() : '';
}
