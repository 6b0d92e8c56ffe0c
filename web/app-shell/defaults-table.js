// The default-apps rows and what the host says about them.

export const ROWS = [
  { mark: 'writer', name: '한글 문서', exts: ['hwp', 'hwpx'] },
  { mark: 'writer', name: '워드 문서', exts: ['docx', 'doc'] },
  { mark: 'spread', name: '엑셀·한셀 문서', exts: ['xlsx', 'xls', 'cell'] },
  { mark: 'present', name: '파워포인트·한쇼 문서', exts: ['pptx', 'ppt', 'show'] },
  { mark: 'pdf', name: 'PDF 문서', exts: ['pdf'] },
];
export const EXTS = ROWS.flatMap((r) => r.exts);
export const SETTINGS_URL = 'ms-settings:defaultapps?registeredAppUser=KOVA%20Suite';

/** The host's items by extension; an extension it did not answer counts as not ours. */
export function itemsByExt(answer) {
  const map = new Map();
  for (const item of Array.isArray(answer?.items) ? answer.items : []) {
    if (item && typeof item.ext === 'string') map.set(item.ext.toLowerCase(), { ours: item.ours === true, app: item.app ?? null });
  }
  return map;
}

/** Per row: done (every extension ours) and per extension its state. */
export function paintRows(items) {
  return ROWS.map((row) => {
    const exts = row.exts.map((ext) => ({ ext, ours: items.get(ext)?.ours === true, app: items.get(ext)?.app ?? null }));
    return { ...row, done: exts.every((e) => e.ours), exts };
  });
}

/** Whether the first-run card may show, given the host's answer. */
export const worthAsking = (answer) => answer?.installed === true && !paintRows(itemsByExt(answer)).every((r) => r.done);
