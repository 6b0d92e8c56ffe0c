// The spreadsheet's converted families, each a file made by another program and opened from the command
// line: a CSV in EUC-KR with Windows line ends and a quoted field holding a line break (Python's csv
// module, then iconv), a TSV (Python's csv module) and an ODS with a formula into another sheet
// (openpyxl, then LibreOffice). Each shows its text in the grid, takes a typed word (real key events),
// and Ctrl+S writes it back in place in its own format, where the same tool reads the new word and
// every original value.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { decode, encode, listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { officeFor, python, showsCell, typeIntoColumnA } from './lib/office-fixtures.mjs';

const office = officeFor('spread-formats');

// Types `word` into A`row` and waits for the title's unsaved mark.
async function typeInto(road, win, row, word) {
  await typeIntoColumnA(road, win, row, word);
  await waitFor('the dirty title', async () => (await windowTitle(road, win))?.includes('●'), { timeout: 120000 });
}

async function saveInPlace(road, win) {
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  const saved = await nextMark(road, win, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
  assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
  await waitFor('the clean title', async () => !(await windowTitle(road, win))?.includes('●'), { timeout: 120000 });
}

const WRITE_CSV = `
import sys, csv, json
rows = json.loads(sys.argv[2])
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:
    csv.writer(f, delimiter=sys.argv[3], lineterminator='\\r\\n' if sys.argv[4] == 'crlf' else '\\n').writerows(rows)
`;
const READ_CSV = `
import sys, csv, json
with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[3])), ensure_ascii=False))
`;

test('data.csv (EUC-KR, CRLF, a quoted line break): grid, typing, Ctrl+S in place as EUC-KR CSV', async (t) => {
  const rows = [['이름', '메모'], ['홍길동', '첫 줄\r\n둘째 줄'], ['김철수', '서울']];
  await withProgram(t, 'spread-csv', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await showsCell(road, main, 'A3', '김철수');
    await showsCell(road, main, 'B3', '서울');
    assert.equal(await windowTitle(road, main), 'data.csv');
    await typeInto(road, main, 4, 'road');
    await saveInPlace(road, main);

    const bytes = fs.readFileSync(p.doc);
    assert.deepEqual(JSON.parse(python(READ_CSV, [p.doc, 'euc-kr', ','])), [...rows, ['road', '']]);
    // Written as it came: EUC-KR without a mark, CRLF records, the field's own CRLF inside its quotes.
    assert.deepEqual(bytes, Buffer.concat([p.original, encode('road,\r\n', 'EUC-KR')]));
    assert.deepEqual(listFolder(home.docs), ['data.csv'], 'a temporary file was left beside the file');
  }, {
    setup: (home) => {
      const utf8 = path.join(home.root, 'data-utf8.csv');
      python(WRITE_CSV, [utf8, JSON.stringify(rows), ',', 'crlf']);
      const original = encode(fs.readFileSync(utf8), 'EUC-KR');
      const doc = path.join(home.docs, 'data.csv');
      fs.writeFileSync(doc, original);
      assert.equal(decode(original, 'EUC-KR'), fs.readFileSync(utf8, 'utf8'));
      return { doc, original };
    },
  });
});

test('list.tsv (UTF-8, LF): grid, typing, Ctrl+S in place as TSV', async (t) => {
  const rows = [['품목', '수량'], ['사과', '007'], ['배', '=1+1']];
  await withProgram(t, 'spread-tsv', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    // Literal text: 007 keeps its zeros, =1+1 is not a formula.
    await showsCell(road, main, 'B2', '007');
    await showsCell(road, main, 'B3', '=1+1');
    await typeInto(road, main, 4, 'road');
    await saveInPlace(road, main);
    assert.deepEqual(JSON.parse(python(READ_CSV, [p.doc, 'utf-8', '\t'])), [...rows, ['road', '']]);
    assert.equal(fs.readFileSync(p.doc, 'utf8'), `${fs.readFileSync(p.made, 'utf8')}road\t\n`);
  }, {
    setup: (home) => {
      const made = path.join(home.root, 'made.tsv');
      python(WRITE_CSV, [made, JSON.stringify(rows), '\t', 'lf']);
      const doc = path.join(home.docs, 'list.tsv');
      fs.copyFileSync(made, doc);
      return { doc, made };
    },
  });
});

const MAKE_BOOK = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '매출'
ws['A1'] = 10
ws['A2'] = 20
ws['B1'] = '분기'
s = wb.create_sheet('요약')
s['A1'] = "='매출'!A1*2"
s['B1'] = '합계'
wb.save(sys.argv[1])
`;
const READ_BOOK = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({'sheets': f.sheetnames, 'sales': [[c.value for c in r] for r in f['매출'].iter_rows()], 'summary': [[c.value for c in r] for r in f['요약'].iter_rows()]}, ensure_ascii=False))
`;

test('book.ods (LibreOffice, a formula into another sheet): grid, typing, Ctrl+S in place as ODS', async (t) => {
  await withProgram(t, 'spread-ods', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await showsCell(road, main, 'A2', '20');
    await showsCell(road, main, 'B1', '분기');
    assert.equal(await windowTitle(road, main), 'book.ods');
    await typeInto(road, main, 3, 'road');
    await saveInPlace(road, main);

    // LibreOffice reads the saved ODS: the new word, every value, and the formula into the other sheet.
    const back = JSON.parse(python(READ_BOOK, [office.convert(home, p.doc, 'xlsx')]));
    assert.deepEqual(back.sheets, ['매출', '요약']);
    assert.deepEqual(back.sales, [[10, '분기'], [20, null], ['road', null]]);
    assert.equal(back.summary[0][1], '합계');
    assert.match(String(back.summary[0][0]), /^='?매출'?!A1\*2$/);
    assert.deepEqual(listFolder(home.docs), ['book.ods'], 'a temporary file was left beside the file');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'book.ods');
      fs.copyFileSync(office.made(home, MAKE_BOOK, () => {
        const xlsx = path.join(home.root, 'book.xlsx');
        python(MAKE_BOOK, [xlsx]);
        return xlsx;
      }, 'ods'), doc);
      return { doc };
    },
  });
});
