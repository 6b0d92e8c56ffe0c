// The shell's download save asks each editor for a format the editor accepts for its source
// package: spread refuses anything but the package it read, whatever the file's name says.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { exportFormat } from '../../app/tab-actions.js';
import { makeAdapter } from '../../editors/spread/host/adapter.js';

function spreadHandle(name, format) {
  const editor = {
    ready: Promise.resolve(),
    mirror: { revision: 1, sheets: [{ id: 's1', name: 'Sheet1', cells: {} }] },
    name,
    activeSheetId: 's1',
    getFileFormat: () => ({ format, mime: 'application/octet-stream' }),
    exportBlob: async () => `own-${format}`,
    exportFormat: async (f) => ({ blob: `as-${f}` }),
  };
  const adapter = makeAdapter({ editor, win: globalThis });
  // Like the kit handle: no format named means the first listed one.
  return { native: adapter.native, export: (f) => adapter.export(f || adapter.formats[0]) };
}

test('spread saves in the package it read, named by content not extension', async () => {
  for (const [name, format] of [
    ['macro.xlsm', 'xlsm'],
    ['form.xltx', 'xltx'],
    ['form.xltm', 'xltm'],
    ['book.cell', 'xlsm'],
    ['book.cell', 'xlsx'],
    ['plain.xlsx', 'xlsx'],
    ['binary.xlsb', 'xlsb'],
  ]) {
    const handle = spreadHandle(name, format);
    assert.equal(exportFormat('spread', name, handle), format, name);
    assert.equal(await handle.export(exportFormat('spread', name, handle)), `own-${format}`, name);
  }
});

test('spread without a readable source falls back to the editor default', () => {
  assert.equal(exportFormat('spread', 'a.xlsm'), undefined);
  const broken = { native: { getFileFormat: () => { throw new Error('no document'); } } };
  assert.equal(exportFormat('spread', 'a.xlsm', broken), undefined);
});

test('Word templates and macro files keep their package; slides use their own', () => {
  for (const [engine, name, want] of [
    ['writer', 'a.DOCM', 'docm'],
    ['writer', 'a.dotx', 'dotx'],
    ['writer', 'a.dotm', 'dotm'],
    ['writer', 'a.docx', undefined],
    ['writer', 'a.odt', undefined],
    ['slides', 'a.pptm', undefined],
    ['slides', 'a.potx', undefined],
  ]) {
    assert.equal(exportFormat(engine, name), want, `${engine} ${name}`);
  }
});
