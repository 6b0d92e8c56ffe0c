// Large workbooks cross between the page and the document worker with their cell maps as JSON
// text: a map of a million cells copies as one string many times faster than as a million
// structured-clone objects, and the text is parsed back on the other side. Cells hold plain
// values only (numbers, texts, booleans, style members, runs), so JSON keeps them exactly.

const LARGE = 20_000;

function cellTotal(book) {
  let n = 0;
  for (const s of book?.sheets ?? []) if (s?.cells && typeof s.cells === 'object') n += Object.keys(s.cells).length;
  return n;
}

function packBook(book) {
  if (!book || !Array.isArray(book.sheets) || cellTotal(book) < LARGE) return book;
  return {
    ...book,
    sheets: book.sheets.map((s) => {
      if (!s?.cells || typeof s.cells !== 'object') return s;
      const { cells, ...rest } = s;
      return { ...rest, cellsText: JSON.stringify(cells) };
    }),
    packedCells: true,
  };
}

function unpackBook(book) {
  if (!book?.packedCells) return book;
  delete book.packedCells;
  for (const s of book.sheets) {
    if (typeof s.cellsText !== 'string') continue;
    s.cells = JSON.parse(s.cellsText);
    delete s.cellsText;
  }
  return book;
}

/** A message with its workbook (`workbook`, or a full state as `result`) packed when large. */
export function packMessage(msg) {
  if (msg?.workbook) return { ...msg, workbook: packBook(msg.workbook) };
  if (msg?.result && Array.isArray(msg.result.sheets) && !msg.result.patch) return { ...msg, result: packBook(msg.result) };
  return msg;
}

/** The message as it was before packing (changed in place). */
export function unpackMessage(msg) {
  if (msg?.workbook?.packedCells) unpackBook(msg.workbook);
  if (msg?.result?.packedCells) unpackBook(msg.result);
  return msg;
}
