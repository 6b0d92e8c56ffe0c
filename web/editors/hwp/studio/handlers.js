// The studio's answers to the host: one async function per request method. Every params object
// is checked before use; mutations run as one engine step each and bump the change sequence once.
import { documentSha256, isHex, paragraphEvidence, sha256Hex } from './evidence.js';
import { prepareCompose } from './compose.js';
import { charFormat, paraFormat } from '../engine/model.js';

/** A body paragraph's evidence hash, as the body reading reports it and composition checks it. */
async function paragraphSha256(doc, section, paragraph) {
  const ev = await paragraphEvidence(doc, section, paragraph);
  return sha256Hex(JSON.stringify([ev.text, ev.runs.map((r) => [r.start, r.end, r.format])]));
}

const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isInt = (v, min = 0) => Number.isSafeInteger(v) && v >= min;
const CONTROL = /[\u0000-\u001f\u007f]/;

function fail(message, code) {
  const err = new Error(message);
  if (code) err.code = code;
  return err;
}

function onlyKeys(obj, allowed) {
  return Object.keys(obj).every((k) => allowed.includes(k));
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Array.isArray(data) && data.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return Uint8Array.from(data);
  throw fail('data must be bytes');
}

function checkTarget(t, label = 'target') {
  if (!isObj(t)) throw fail(`${label} must be an object`, 'INVALID_PARAMS');
  const keys = ['kind', 'section', 'paragraph', 'charOffset', 'length'];
  if (Object.keys(t).length !== keys.length || !onlyKeys(t, keys)) throw fail(`${label} has invalid fields`, 'INVALID_PARAMS');
  if (t.kind !== 'body_paragraph') throw fail('target.kind must be body_paragraph', 'INVALID_PARAMS');
  for (const k of ['section', 'paragraph', 'charOffset', 'length']) {
    if (!isInt(t[k])) throw fail(`${label}.${k} must be a safe integer >= 0`, 'INVALID_PARAMS');
  }
  if (t.charOffset !== 0) throw fail('target.charOffset must be 0', 'INVALID_PARAMS');
  if (t.length > 4000) throw fail('target.length must be <= 4000', 'INVALID_PARAMS');
}

function checkCommandId(id) {
  if (typeof id !== 'string' || id.length < 1 || id.length > 128) throw fail('command.commandId must be a string in 1..=128 characters', 'INVALID_PARAMS');
}

const stale = (what) => fail(`The document changed since it was read (${what}); read it again.`, 'STALE_DOCUMENT');

// Sizes arrive in millimetres and points; the engine counts HWPUNIT (1/7200 inch).
const MM = 7200 / 25.4;
const PT = 100;
const ALIGN = { justify: 'justify', left: 'left', right: 'right', center: 'center', distribute: 'distribute', split: 'divide' };

function bodyTarget(doc, cmd) {
  const t = cmd.target;
  if (!isObj(t) || !isInt(t.section) || !isInt(t.paragraph)) throw fail('target must be {section, paragraph}', 'INVALID_PARAMS');
  if (t.section >= doc.sectionCount() || t.paragraph >= doc.paragraphCount(t.section)) throw fail('target paragraph does not exist', 'TARGET_NOT_FOUND');
  const text = doc.paragraphText(t.section, t.paragraph);
  if (cmd.expectedText !== undefined && cmd.expectedText !== text) throw stale('expectedText');
  return { section: t.section, paragraph: t.paragraph, text };
}

function plainText(v, what = 'text') {
  if (typeof v !== 'string' || [...v].length > 4000 || CONTROL.test(v)) throw fail(`${what} must be a text of at most 4000 characters without control characters`, 'INVALID_PARAMS');
  return v;
}

/** The document operations the engine can carry out, each as one change step. */
const OFFICE_EDITS = {
  async set_page_layout(doc, cmd, studio) {
    const page = cmd.page;
    if (!isObj(page) || !isInt(page.section) || page.section >= doc.sectionCount()) throw fail('page.section is required', 'INVALID_PARAMS');
    const patch = {};
    const keys = { widthMm: 'width', heightMm: 'height', leftMm: 'left', rightMm: 'right', topMm: 'top', bottomMm: 'bottom', headerMm: 'header', footerMm: 'footer', gutterMm: 'gutter' };
    for (const [k, to] of Object.entries(keys)) {
      if (page[k] === undefined) continue;
      if (typeof page[k] !== 'number' || !Number.isFinite(page[k]) || page[k] < 0 || page[k] > 1000) throw fail(`page.${k} must be 0..1000`, 'INVALID_PARAMS');
      patch[to] = Math.round(page[k] * MM);
    }
    if (typeof page.landscape === 'boolean') patch.landscape = page.landscape;
    await studio.edit(() => doc.setPageSetup(page.section, patch));
    return { section: page.section };
  },
  async replace_paragraph(doc, cmd, studio) {
    const t = bodyTarget(doc, cmd);
    const text = plainText(cmd.text);
    await studio.edit(() => doc.setParagraphText(t.section, t.paragraph, text));
    return { section: t.section, paragraph: t.paragraph };
  },
  async format_text(doc, cmd, studio) {
    const t = bodyTarget(doc, cmd);
    const f = isObj(cmd.format) ? cmd.format : {};
    const patch = {};
    if (f.fontFamily !== undefined) patch.font = String(f.fontFamily).slice(0, 256);
    if (f.fontSizePt !== undefined) patch.sizePt = Math.max(1, Math.min(200, Number(f.fontSizePt) || 10));
    for (const [from, to] of [['bold', 'bold'], ['italic', 'italic'], ['underline', 'underline'], ['strikethrough', 'strike']]) {
      if (typeof f[from] === 'boolean') patch[to] = f[from];
    }
    if (typeof f.textColor === 'string' && /^#[0-9a-fA-F]{6}$/.test(f.textColor)) patch.color = f.textColor.toLowerCase();
    const start = isInt(cmd.start) ? Math.min(cmd.start, t.text.length) : 0;
    const end = isInt(cmd.end) ? Math.min(cmd.end, t.text.length) : t.text.length;
    if (end <= start) throw fail('end must be after start', 'INVALID_PARAMS');
    await studio.edit(() => doc.setCharFormat({ section: t.section, paragraph: t.paragraph, offset: start }, { section: t.section, paragraph: t.paragraph, offset: end }, patch));
    return { section: t.section, paragraph: t.paragraph };
  },
  async format_paragraph(doc, cmd, studio) {
    const t = bodyTarget(doc, cmd);
    const f = isObj(cmd.format) ? cmd.format : {};
    const patch = {};
    if (f.alignment !== undefined) {
      if (!ALIGN[f.alignment]) throw fail('format.alignment is not known', 'INVALID_PARAMS');
      patch.align = ALIGN[f.alignment];
    }
    if (typeof f.lineSpacingPercent === 'number') {
      patch.lineSpacing = Math.max(0, Math.min(1000, f.lineSpacingPercent));
      patch.lineSpacingType = 'percent';
    }
    for (const [from, to] of [['leftPt', 'left'], ['rightPt', 'right'], ['indentPt', 'indent'], ['beforePt', 'before'], ['afterPt', 'after']]) {
      if (typeof f[from] === 'number' && Number.isFinite(f[from])) patch[to] = Math.round(f[from] * PT);
    }
    const at = { section: t.section, paragraph: t.paragraph, offset: 0 };
    await studio.edit(() => doc.setParaFormat(at, at, patch));
    return { section: t.section, paragraph: t.paragraph };
  },
  async insert_table(doc, cmd, studio) {
    const t = bodyTarget(doc, cmd);
    const { rows, columns } = cmd;
    if (!isInt(rows, 1) || rows > 100 || !isInt(columns, 1) || columns > 40) throw fail('rows must be 1..100 and columns 1..40', 'INVALID_PARAMS');
    const texts = Array.isArray(cmd.cells) ? cmd.cells.map((row) => (Array.isArray(row) ? row.map((c) => plainText(c ?? '', 'cells')) : [])) : [];
    const columnWidths = Array.isArray(cmd.columnWidthsMm) ? cmd.columnWidthsMm.map((w) => Math.round(Number(w) * MM)) : [];
    const at = await studio.edit(() => doc.insertTable(t.section, t.paragraph, rows, columns, { texts, columnWidths }));
    return { section: at.section, paragraph: at.paragraph, control: 0 };
  },
  async compose_body(doc, cmd, studio) {
    const seq = doc.changeSeq;
    const plan = await prepareCompose(doc, cmd, (section, paragraph) => paragraphSha256(doc, section, paragraph), { charFormat, paraFormat });
    if (doc.changeSeq !== seq) throw fail('The body changed; read it again and edit.', 'STALE_DOCUMENT');
    await studio.edit(() => doc.spliceParagraphs(plan.section, plan.from, plan.count, plan.paragraphs, plan.page));
    return { section: plan.section, fromParagraph: plan.from, toParagraph: plan.from + plan.paragraphs.length - 1, removed: plan.count };
  },
  async set_cell_text(doc, cmd, studio) {
    const t = cmd.target;
    if (!isObj(t) || !isInt(t.section) || !isInt(t.paragraph) || !isInt(t.cell)) throw fail('target must be {section, paragraph, control, cell, cellParagraph}', 'INVALID_PARAMS');
    const target = { section: t.section, paragraph: t.paragraph, control: t.control ?? 0, cell: t.cell, cellParagraph: t.cellParagraph ?? 0 };
    let table;
    try {
      table = doc.table(target.section, target.paragraph, target.control);
    } catch {
      throw fail('No table at that target', 'TARGET_NOT_FOUND');
    }
    const current = table.cells[target.cell]?.paragraphs[target.cellParagraph];
    if (current === undefined) throw fail('No such cell paragraph', 'TARGET_NOT_FOUND');
    if (cmd.expectedText !== undefined && cmd.expectedText !== current) throw stale('expectedText');
    const text = plainText(cmd.text);
    await studio.edit(() => doc.setCellText(target, text));
    return target;
  },
};

/**
 * studio: { doc(), ready(), status(), load(bytes, name, opts), edit(fn) → result, markSaved(name),
 * exportBytes(format), focus(position) → page, selection(), commands, chrome, emit(payload),
 * pageData(index) }.
 */
export function makeHandlers(studio) {
  const need = () => {
    const doc = studio.doc();
    if (!doc) throw fail('No document is open.', 'NOT_READY');
    return doc;
  };
  const pageIndex = (params, key = 'page') => {
    const page = params?.[key] ?? 0;
    if (!isInt(page)) throw fail(`${key} must be a non-negative safe integer`, 'INVALID_PARAMS');
    if (!need().hasPage(page)) throw fail(`${key} is out of range`, 'INVALID_PARAMS');
    return page;
  };
  const state = async () => {
    const s = studio.status();
    return { ...s, format: s.format === 'hml' ? 'hwpx' : s.format, documentSha256: await documentSha256(need()) };
  };
  const fences = async (cmd, { epoch = 'expectedDocumentEpoch', seq = 'expectedChangeSeq', sha = 'expectedDocumentSha256' } = {}) => {
    const s = studio.status();
    if (cmd[epoch] !== s.documentEpoch) throw stale('documentEpoch');
    if (cmd[seq] !== s.changeSeq) throw stale('changeSeq');
    if (cmd[sha] !== (await documentSha256(need()))) throw stale('documentSha256');
  };
  const paragraphOf = (doc, target) => {
    if (target.section >= doc.sectionCount() || target.paragraph >= doc.paragraphCount(target.section)) {
      throw fail('target paragraph does not exist', 'TARGET_NOT_FOUND');
    }
  };
  let lastApply = null; // receipt of the newest apply, until it is reverted or overtaken

  const receipt = async (operation, commandId, before, target, beforeText, afterText, evidence, pagesBefore) => {
    const after = studio.status();
    return {
      schemaVersion: 1,
      commandId,
      operation,
      documentEpoch: after.documentEpoch,
      beforeChangeSeq: before.changeSeq,
      afterChangeSeq: after.changeSeq,
      beforeDocumentSha256: before.sha,
      afterDocumentSha256: await documentSha256(need()),
      beforeTextSha256: await sha256Hex(beforeText),
      afterTextSha256: await sha256Hex(afterText),
      formatSha256: evidence.formatSha256,
      adjacentContextSha256: evidence.adjacentContextSha256,
      pageCountBefore: pagesBefore,
      pageCountAfter: need().pageCount(),
      target,
    };
  };

  const handlers = {
    ready: async () => studio.ready(),
    loadFile: async (params) => {
      if (!isObj(params)) throw fail('Invalid load params', 'INVALID_PARAMS');
      const bytes = asBytes(params.data);
      const name = typeof params.fileName === 'string' && params.fileName ? params.fileName : 'document.hwp';
      await studio.load(bytes, name, { skipUnsavedGuard: params.skipUnsavedGuard === true, suppressDialogs: params.suppressDialogs !== false });
      // The first pages are on screen; the rest are still being laid out, so the count is the one expected.
      return { pageCount: need().layoutState().estimate };
    },
    pageCount: async () => (studio.doc() ? studio.doc().pageCount() : 0),
    getPageSvg: async (params) => need().pageSvg(pageIndex(params)),
    exportHwp: async () => studio.exportBytes('hwp'),
    exportHwpx: async () => studio.exportBytes('hwpx'),
    exportHml: async () => studio.exportBytes('hml'),
    getHmlSaveState: async () => {
      need();
      return { canSave: true, blockers: [] };
    },
    exportHwpVerify: async () => {
      const doc = need();
      const bytes = await studio.exportBytes('hwp', { confirm: false });
      const before = doc.pageCount();
      const again = await studio.reopen(bytes);
      return { bytesLen: bytes.length, pageCountBefore: before, pageCountAfter: again.pageCount(), recovered: false };
    },
    notifySaved: async (params) => {
      const name = isObj(params) && typeof params.fileName === 'string' && params.fileName ? params.fileName : null;
      const wasDirty = studio.markSaved(name);
      return { ok: true, wasDirty };
    },
    getDocumentStatus: async () => {
      need();
      return studio.status();
    },
    getDocumentState: async () => state(),
    getSelectionContext: async () => {
      const doc = need();
      const s = studio.status();
      const sel = studio.selection();
      let target = null;
      // A caret in a table cell has no body-paragraph target: naming the paragraph that holds the
      // table would point an agent at the wrong text.
      const inCell = [sel.start, sel.end].some((p) => p?.cell !== undefined && p?.cell !== null);
      if (!inCell && sel.start.section === sel.end.section && sel.start.paragraph === sel.end.paragraph) {
        const len = doc.paragraphText(sel.start.section, sel.start.paragraph).length;
        if (len <= 4000) target = { kind: 'body_paragraph', section: sel.start.section, paragraph: sel.start.paragraph, charOffset: 0, length: len };
      }
      return {
        schemaVersion: 1,
        documentEpoch: s.documentEpoch,
        changeSeq: s.changeSeq,
        page: sel.page + 1,
        editable: true,
        collapsed: sel.collapsed,
        target,
        selectedTextSha256: sel.collapsed ? null : await sha256Hex(sel.text),
      };
    },
    getParagraphs: async (params = {}) => {
      if (!isObj(params)) throw fail('Invalid paragraph params', 'INVALID_PARAMS');
      if (!onlyKeys(params, ['section', 'offset', 'limit'])) throw fail('Unregistered paragraph params', 'INVALID_PARAMS');
      const { section = 0, offset = 0, limit = 20 } = params;
      if (!isInt(section) || !isInt(offset) || !isInt(limit, 1) || limit > 100) throw fail('Invalid paragraph params', 'INVALID_PARAMS');
      const doc = need();
      if (section >= doc.sectionCount()) throw fail('Invalid paragraph params', 'INVALID_PARAMS');
      const total = doc.paragraphCount(section);
      const end = Math.min(total, offset + limit);
      const paragraphs = [];
      for (let p = offset; p < end; p += 1) {
        const ev = await paragraphEvidence(doc, section, p);
        paragraphs.push({
          section,
          paragraph: p,
          text: ev.text,
          editable: ev.editable,
          target: ev.target,
          expectedBeforeSha256: ev.textSha256,
          expectedFormatSha256: ev.formatSha256,
          expectedAdjacentContextSha256: ev.adjacentContextSha256,
        });
      }
      const s = studio.status();
      return {
        schemaVersion: 1,
        documentEpoch: s.documentEpoch,
        changeSeq: s.changeSeq,
        documentSha256: await documentSha256(doc),
        section,
        offset,
        total,
        paragraphs,
        truncated: end < total,
        nextOffset: end < total ? end : null,
      };
    },
    insertParagraphs: async (params) => {
      const cmd = isObj(params) ? params.command : null;
      if (!isObj(cmd)) throw fail('Invalid insertion command', 'INVALID_PARAMS');
      if (!onlyKeys(cmd, ['after', 'paragraphs', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedDocumentSha256'])) {
        throw fail('Unregistered insertion fields', 'INVALID_PARAMS');
      }
      const { after, paragraphs } = cmd;
      const okTexts = Array.isArray(paragraphs) && paragraphs.length >= 1 && paragraphs.length <= 50
        && paragraphs.every((p) => typeof p === 'string' && [...p].length <= 4000 && !CONTROL.test(p));
      if (!isObj(after) || !isInt(after.section) || !isInt(after.paragraph) || !okTexts
        || !isInt(cmd.expectedDocumentEpoch, 1) || !isInt(cmd.expectedChangeSeq) || !isHex(cmd.expectedDocumentSha256)) {
        throw fail('Invalid insertion command', 'INVALID_PARAMS');
      }
      const doc = need();
      await fences(cmd);
      if (after.section >= doc.sectionCount() || after.paragraph >= doc.paragraphCount(after.section)) throw fail('after paragraph does not exist', 'TARGET_NOT_FOUND');
      await studio.edit(() => doc.insertParagraphs(after.section, after.paragraph, paragraphs.slice()));
      const s = studio.status();
      return {
        ok: true,
        inserted: paragraphs.length,
        first: { section: after.section, paragraph: after.paragraph + 1 },
        documentEpoch: s.documentEpoch,
        changeSeq: s.changeSeq,
        documentSha256: await documentSha256(doc),
      };
    },
    applyTextCommand: async (params) => {
      const cmd = isObj(params) ? params.command : null;
      const keys = ['schemaVersion', 'commandId', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedDocumentSha256', 'target',
        'expectedBeforeSha256', 'expectedFormatSha256', 'expectedAdjacentContextSha256', 'replacement'];
      if (!isObj(cmd)) throw fail('command must be an object', 'INVALID_PARAMS');
      if (Object.keys(cmd).length !== keys.length || !onlyKeys(cmd, keys)) throw fail('command has invalid fields', 'INVALID_PARAMS');
      if (cmd.schemaVersion !== 1) throw fail('command.schemaVersion must be 1', 'INVALID_PARAMS');
      checkCommandId(cmd.commandId);
      if (!isInt(cmd.expectedDocumentEpoch, 1)) throw fail('command.expectedDocumentEpoch must be a safe integer >= 1', 'INVALID_PARAMS');
      if (!isInt(cmd.expectedChangeSeq)) throw fail('command.expectedChangeSeq must be a safe integer >= 0', 'INVALID_PARAMS');
      for (const k of ['expectedDocumentSha256', 'expectedBeforeSha256', 'expectedFormatSha256', 'expectedAdjacentContextSha256']) {
        if (!isHex(cmd[k])) throw fail(`command.${k} must be a lowercase SHA-256 hex digest`, 'INVALID_PARAMS');
      }
      checkTarget(cmd.target, 'command.target');
      if (typeof cmd.replacement !== 'string' || [...cmd.replacement].length > 4000) throw fail('command.replacement must be a string with at most 4000 characters', 'INVALID_PARAMS');
      if (CONTROL.test(cmd.replacement)) throw fail('command.replacement must not contain control characters', 'INVALID_PARAMS');
      const doc = need();
      await fences(cmd);
      const { section, paragraph } = cmd.target;
      paragraphOf(doc, cmd.target);
      const ev = await paragraphEvidence(doc, section, paragraph);
      if (ev.text.length !== cmd.target.length) throw stale('target.length');
      if (ev.textSha256 !== cmd.expectedBeforeSha256) throw stale('expectedBeforeSha256');
      if (ev.formatSha256 !== cmd.expectedFormatSha256) throw stale('expectedFormatSha256');
      if (ev.adjacentContextSha256 !== cmd.expectedAdjacentContextSha256) throw stale('expectedAdjacentContextSha256');
      if (!ev.editable) throw fail('The paragraph holds mixed formatting and cannot be replaced as a whole.', 'TARGET_NOT_EDITABLE');
      const before = { ...studio.status(), sha: await documentSha256(doc) };
      const pagesBefore = doc.pageCount();
      await studio.edit(() => doc.setParagraphText(section, paragraph, cmd.replacement));
      const target = { kind: 'body_paragraph', section, paragraph, charOffset: 0, length: cmd.replacement.length };
      const out = await receipt('apply', cmd.commandId, before, target, ev.text, cmd.replacement, ev, pagesBefore);
      lastApply = { receipt: out, beforeText: ev.text };
      studio.emit({ schemaVersion: 1, reason: 'agent_apply', documentEpoch: out.documentEpoch, changeSeq: out.afterChangeSeq, commandId: out.commandId });
      return out;
    },
    revertTextCommand: async (params) => {
      const cmd = isObj(params) ? params.command : null;
      const keys = ['schemaVersion', 'commandId', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedAfterDocumentSha256', 'expectedAfterSha256'];
      if (!isObj(cmd)) throw fail('command must be an object', 'INVALID_PARAMS');
      if (Object.keys(cmd).length !== keys.length || !onlyKeys(cmd, keys)) throw fail('command has invalid fields', 'INVALID_PARAMS');
      if (cmd.schemaVersion !== 1) throw fail('command.schemaVersion must be 1', 'INVALID_PARAMS');
      checkCommandId(cmd.commandId);
      for (const k of ['expectedAfterDocumentSha256', 'expectedAfterSha256']) {
        if (!isHex(cmd[k])) throw fail(`command.${k} must be a lowercase SHA-256 hex digest`, 'INVALID_PARAMS');
      }
      const last = lastApply?.receipt;
      if (!last || last.commandId !== cmd.commandId) throw fail('Only the most recent applyTextCommand can be reverted.', 'NOT_REVERTIBLE');
      await fences(cmd, { sha: 'expectedAfterDocumentSha256' });
      if (cmd.expectedAfterSha256 !== last.afterTextSha256) throw stale('expectedAfterSha256');
      const doc = need();
      const { section, paragraph } = last.target;
      paragraphOf(doc, last.target);
      const ev = await paragraphEvidence(doc, section, paragraph);
      if (ev.textSha256 !== last.afterTextSha256) throw stale('paragraph text');
      const before = { ...studio.status(), sha: await documentSha256(doc) };
      const pagesBefore = doc.pageCount();
      const beforeText = lastApply.beforeText;
      await studio.edit(() => doc.setParagraphText(section, paragraph, beforeText));
      lastApply = null;
      const target = { kind: 'body_paragraph', section, paragraph, charOffset: 0, length: Math.min(beforeText.length, 4000) };
      const out = await receipt('revert', cmd.commandId, before, target, ev.text, beforeText, ev, pagesBefore);
      studio.emit({ schemaVersion: 1, reason: 'agent_revert', documentEpoch: out.documentEpoch, changeSeq: out.afterChangeSeq, commandId: out.commandId });
      return out;
    },
    focusTarget: async (params) => {
      const t = isObj(params) ? params.target : null;
      checkTarget(t);
      const doc = need();
      if (t.section >= doc.sectionCount() || t.paragraph >= doc.paragraphCount(t.section)) return { focused: false, page: studio.selection().page + 1 };
      const page = studio.focus({ section: t.section, paragraph: t.paragraph, offset: 0 });
      return { focused: true, page: page + 1 };
    },
    getMarkdownPage: async (params) => {
      if (!isObj(params) || !onlyKeys(params, ['index']) || !Number.isSafeInteger(params.index)) throw fail('Invalid Markdown page params', 'INVALID_PARAMS');
      if (params.index < 0 || params.index >= need().pageCount()) throw fail('Invalid Markdown page params', 'INVALID_PARAMS');
      return studio.pageData(params.index);
    },
    getOfficeStructure: async (params = {}) => {
      if (!isObj(params)) throw fail('Invalid structure params', 'INVALID_PARAMS');
      const { section = 0, offset = 0, limit = 20, includeCharacterRuns = false, includeBodyHash = false } = params;
      if (!isInt(section) || !isInt(offset) || !isInt(limit, 1) || limit > 100) throw fail('Invalid structure params', 'INVALID_PARAMS');
      const doc = need();
      if (section >= doc.sectionCount()) throw fail('Invalid structure params', 'INVALID_PARAMS');
      const total = doc.paragraphCount(section);
      const end = Math.min(total, offset + limit);
      const paragraphs = [];
      for (let p = offset; p < end; p += 1) {
        const ev = await paragraphEvidence(doc, section, p);
        const item = { section, paragraph: p, text: ev.text, characterFormat: ev.runs[0].format, paragraphFormat: null };
        if (includeCharacterRuns) item.characterRuns = ev.runs;
        if (includeBodyHash) {
          item.paragraphSha256 = await paragraphSha256(doc, section, p);
          item.protected = p === 0;
        }
        paragraphs.push(item);
      }
      const s = studio.status();
      return {
        schemaVersion: 1,
        documentEpoch: s.documentEpoch,
        changeSeq: s.changeSeq,
        format: s.format,
        sectionCount: doc.sectionCount(),
        pageCount: doc.pageCount(),
        section,
        offset,
        total,
        paragraphs,
        objects: [],
        truncated: end < total,
        nextOffset: end < total ? end : null,
      };
    },
    getOfficeTable: async (params) => {
      const t = isObj(params) ? params.target : null;
      if (!isObj(t) || !isInt(t.section) || !isInt(t.paragraph) || !isInt(t.control ?? 0)) throw fail('target must be {section, paragraph, control}', 'INVALID_PARAMS');
      const { offset = 0, limit = 50 } = params;
      if (!isInt(offset) || !isInt(limit, 1) || limit > 100) throw fail('Invalid table params', 'INVALID_PARAMS');
      const doc = need();
      paragraphOf(doc, t);
      let table;
      try {
        table = doc.table(t.section, t.paragraph, t.control ?? 0);
      } catch {
        throw fail('No table at that target', 'TARGET_NOT_FOUND');
      }
      const cells = table.cells.slice(offset, offset + limit).map((c) => ({
        cell: c.index, row: c.row, column: c.col, rowSpan: c.rowSpan, colSpan: c.colSpan,
        paragraphs: c.paragraphs.map((text, cellParagraph) => ({ cellParagraph, text })),
      }));
      const s = studio.status();
      return {
        schemaVersion: 1,
        documentEpoch: s.documentEpoch,
        changeSeq: s.changeSeq,
        target: { section: t.section, paragraph: t.paragraph, control: t.control ?? 0 },
        rows: table.rows,
        columns: table.cols,
        cellCount: table.cells.length,
        cells,
        tablePreimageSha256: await sha256Hex(JSON.stringify(table)),
        truncated: offset + limit < table.cells.length,
        nextOffset: offset + limit < table.cells.length ? offset + limit : null,
      };
    },
    editOfficeDocument: async (params) => {
      const cmd = isObj(params) ? params.command : null;
      if (!isObj(cmd)) throw fail('Invalid document command', 'INVALID_PARAMS');
      if (!isInt(cmd.expectedDocumentEpoch, 1) || !isInt(cmd.expectedChangeSeq) || !isHex(cmd.expectedDocumentSha256)) {
        throw fail('The document fences expectedDocumentEpoch, expectedChangeSeq and expectedDocumentSha256 are required', 'INVALID_PARAMS');
      }
      const doc = need();
      await fences(cmd);
      const run = OFFICE_EDITS[cmd.operation];
      if (!run) throw fail(`Unsupported document operation: ${String(cmd.operation)}`, 'UNSUPPORTED_OPERATION');
      const target = await run(doc, cmd, studio);
      const s = studio.status();
      return { ok: true, operation: cmd.operation, documentEpoch: s.documentEpoch, changeSeq: s.changeSeq, documentSha256: await documentSha256(doc), target: target ?? null };
    },
    getRendererDiagnostics: async (params) => {
      const page = pageIndex(params);
      const doc = need();
      const svg = doc.pageSvg(page);
      const count = (re) => (svg.match(re) ?? []).length;
      const size = doc.pageSize(page);
      const fonts = [...new Set([...svg.matchAll(/font-family="'([^']*)'/g)].map((m) => m[1]))];
      return {
        schemaVersion: 1,
        renderer: 'svg',
        page: { index: page, width: size.width, height: size.height, textRuns: count(/<text /g), images: count(/<image /g), rules: count(/<rect /g) - 1 },
        fonts: fonts.map((family) => ({ family, available: studio.fontAvailable?.(family) ?? null })),
      };
    },
    getFontDecisionTrace: async (params) => {
      const page = pageIndex(params);
      const max = params?.limits?.maxCharacters ?? 1024;
      const doc = need();
      const records = [];
      let truncated = false;
      const add = (text, fmt, where) => {
        for (const ch of text) {
          if (/\s/.test(ch)) continue;
          if (records.length >= max) {
            truncated = true;
            return;
          }
          const available = studio.fontAvailable?.(fmt.font) ?? null;
          records.push({ index: records.length, text: ch, requestedFamily: fmt.font, bold: fmt.bold, italic: fmt.italic, decision: available === false ? 'fallback' : 'requested', renderedFamily: available === false ? 'sans-serif' : fmt.font, ...where });
        }
      };
      for (const it of doc.pageContent(page)) {
        if (it.kind === 'line') for (const s of it.spans) add(s.text, s.fmt, { section: it.section, paragraph: it.paragraph });
        else if (it.kind === 'table') for (const c of it.cells) for (const q of c.paragraphs) for (const s of q.spans) add(s.text, s.fmt, { section: it.section, paragraph: it.paragraph, cell: c.index });
      }
      return { schemaVersion: 1, scope: { pageIndex: page, maxCharacters: max, truncated }, records };
    },
    'plugin.list': async () => studio.plugins.list(),
    'plugin.load': async (params) => studio.plugins.load(params?.id),
    'plugin.unload': async (params) => studio.plugins.unload(params?.id),
    'plugin.invoke': async (params) => studio.plugins.invoke(params?.id, params?.method, params?.args),
    'automation.list': async () => studio.commands.list(),
    'automation.menuModel': async () => studio.commands.menuModel(),
    'automation.isEnabled': async (params) => {
      if (!isObj(params) || typeof params.id !== 'string') throw fail('id must be a string', 'INVALID_PARAMS');
      return studio.commands.isEnabled(params.id);
    },
    'automation.execute': async (params) => {
      if (!isObj(params) || typeof params.id !== 'string') throw fail('id must be a string', 'INVALID_PARAMS');
      return studio.commands.execute(params.id, isObj(params.params) ? params.params : {}, { allowDialog: params.allowDialog === true });
    },
    'automation.context': async () => studio.commands.context(),
    'chrome.get': async () => studio.chrome.get(),
    'chrome.set': async (params) => {
      if (!isObj(params) || !isObj(params.visibility)) throw fail('visibility must be an object', 'INVALID_PARAMS');
      return studio.chrome.set(params.visibility);
    },
  };
  // Answers that give or check the page count wait, without holding the page, until every page
  // is laid out (a long document's first pages are shown before the rest).
  for (const name of COUNTING) {
    const answer = handlers[name];
    handlers[name] = async (...args) => {
      await studio.settled?.();
      return answer(...args);
    };
  }
  return handlers;
}

const COUNTING = ['pageCount', 'exportHwpVerify', 'getDocumentStatus', 'getDocumentState', 'getSelectionContext', 'insertParagraphs',
  'applyTextCommand', 'revertTextCommand', 'getMarkdownPage', 'getOfficeStructure', 'editOfficeDocument', 'automation.context'];
