// Plain-text clipboard rows: tab-separated fields, quoted where they hold tabs, quotes or line ends
// (the form other spreadsheets read and write).

export function toTsv(grid) {
  const field = (v) => {
    const s = v === null || v === undefined ? '' : String(v);
    return /[\t\n\r"]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
  };
  return grid.map((row) => row.map(field).join('\t')).join('\r\n');
}

/** Rows of fields from clipboard text; one trailing line end is not an extra row. */
export function parseTsv(text) {
  const s = String(text ?? '');
  const rows = [];
  let row = [];
  let field = '';
  let i = 0;
  let quoted = false;
  let fieldStart = true;
  while (i < s.length) {
    const ch = s[i];
    if (quoted) {
      if (ch === '"') {
        if (s[i + 1] === '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
        i++;
        continue;
      }
      field += ch;
      i++;
      continue;
    }
    if (ch === '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      i++;
      continue;
    }
    if (ch === '\t') {
      row.push(field);
      field = '';
      fieldStart = true;
      i++;
      continue;
    }
    if (ch === '\r' || ch === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      fieldStart = true;
      i += ch === '\r' && s[i + 1] === '\n' ? 2 : 1;
      continue;
    }
    field += ch;
    fieldStart = false;
    i++;
  }
  if (field !== '' || row.length > 0 || !fieldStart) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}
