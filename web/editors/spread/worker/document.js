// The document worker's core: one workbook, its transactions, undo history, recalculation and the
// answers (full states and patches). Free of worker globals so that it runs in tests as it is.
import { clone, MSG, Refusal } from './rules.js';
import { openOps } from './open.js';
import { answerOps } from './answers.js';
import { conditionalOps } from './conditional.js';
import { historyOps } from './history.js';
import { editingOps } from './editing.js';
import { readingOps } from './reading.js';
import { cellOps } from './ops/cells.js';
import { sheetOps } from './ops/sheets.js';
import { drawingOps } from './ops/drawings.js';
import { rangeOps } from './ops/ranges.js';
import { filterOps } from './ops/filters.js';
import { noteOps } from './ops/notes.js';

export { MAX_OPS, MAX_UNDO, DEFAULT_CELLS, DEFAULT_SHEETS, MSG, checkStyle, checkSheetName } from './rules.js';

export class SpreadDocument {
  constructor({ indexedDB = globalThis.indexedDB, now = () => new Date() } = {}) {
    this.indexedDB = indexedDB;
    this.now = now;
    this.ready = false;
    this.revision = 0;
    this.undoStack = [];
    this.redoStack = [];
    this.serial = 0;
    this.clips = new Map();
    this.clipSerial = 0;
    this.sigs = new Map();
    this.lastStats = null;
  }

  /** Answers one message: {id, ok, result} or {id, ok: false, error, code?, data?}. */
  async handle(msg) {
    const id = msg?.id;
    try {
      const result = await this.dispatch(msg ?? {});
      return { id, ok: true, result };
    } catch (err) {
      const answer = { id, ok: false, error: err?.message || String(err) };
      if (typeof err?.code === 'string') answer.code = err.code;
      if (err?.data && typeof err.data === 'object') answer.data = err.data;
      return answer;
    }
  }

  async dispatch(msg) {
    const { type } = msg;
    if (type === 'init') return this.init(msg);
    const known = ['command', 'undo', 'redo', 'snapshot', 'outline', 'readRange', 'capture', 'validation', 'find', 'limits', 'document', 'recoverySave'];
    if (!known.includes(type)) {
      if (!this.ready) throw new Refusal(MSG.notReady);
      throw new Refusal(MSG.unknown);
    }
    if (!this.ready) throw new Refusal(MSG.notReady);
    switch (type) {
      case 'command': return this.command(msg);
      case 'undo': return this.step(true);
      case 'redo': return this.step(false);
      case 'snapshot': return this.fullState();
      case 'outline': return this.outline();
      case 'readRange': return this.readRange(msg);
      case 'capture': return this.capture(msg);
      case 'validation': return this.validationAt(msg);
      case 'find': return this.find(msg.spec ?? {});
      case 'limits': return this.raiseLimits(msg);
      case 'document': return clone(this.book);
      case 'recoverySave': return this.recoverySave(msg);
    }
    throw new Refusal(MSG.unknown);
  }
}

// The document's jobs and the operation families live in their own files.
Object.assign(SpreadDocument.prototype, openOps, answerOps, conditionalOps, historyOps, editingOps, readingOps);
Object.assign(SpreadDocument.prototype, cellOps, sheetOps, drawingOps, rangeOps, filterOps, noteOps);

