// Hyperlinks made in the editor: a field pair (begin at the link's start, end after its text) in the
// document's own format, so every writer keeps them as it keeps the fields it read.
import { ByteWriter } from './bytes.js';
import { TAG, ctrlId } from './records.js';
import { HwpError } from './errors.js';
import { replaceRange } from './edit.js';

// Only addresses a person can follow safely; script and data addresses are refused.
const SAFE_URL = /^(https?:\/\/|mailto:|ftp:\/\/)[^\s\u0000-\u001f\u007f]+$/i;
const MESSAGES = Object.freeze({
  badUrl: '하이퍼링크 주소는 http://, https://, ftp:// 또는 mailto: 로 시작해야 합니다.',
  noLink: '이 자리에 하이퍼링크가 없습니다.',
  empty: '하이퍼링크를 걸 글자를 고르거나 표시할 글을 적으세요.',
  unknown: '알 수 없는 참조 요청입니다.',
  noBookmark: '그런 이름의 책갈피가 없습니다.',
  badBookmark: '책갈피 이름이 비었거나 이미 있습니다.',
});

const command = (url) => `${url.replace(/:/g, '\\:')};1;0;0;`;
// A cross-reference names its bookmark after "?#", as a link names its address.
const refCommand = (name) => `?#${name.replace(/[:;\\]/g, (c) => `\\${c}`)};0;0;0;`;
const unescape = (s) => s.replace(/\\(.)/g, '$1');
const FIELD = {
  link: { hwp: '%hlk', hml: 'Hyperlink', hwpx: 'HYPERLINK', command, category: 'HWPHYPERLINK_TYPE_URL' },
  crossref: { hwp: '%xrf', hml: 'CrossRef', hwpx: 'CROSSREF', command: refCommand, category: 'HWPCROSSREF_TYPE_BOOKMARK' },
};
let fieldNo = 0x4b560000; // ids of fields made here, apart from the small ones files use

function fieldPair(format, url, type = 'link') {
  const id = String(++fieldNo);
  const f = FIELD[type];
  if (format === 'hwp') {
    const cmd = f.command(url);
    const data = new ByteWriter().u32(ctrlId(f.hwp)).u32(0).u8(0).hwpString(cmd).u32(Number(id)).toBytes();
    const end = ctrlId(f.hwp);
    return [
      { kind: f.hwp, format: 'hwp', ch: 3, records: [{ level: 0, tag: TAG.CTRL_HEADER, data }] },
      { kind: 'inline', format: 'hwp', ch: 4, inline: [end & 0xffff, end >>> 16, 0, 0, 0, 0] },
    ];
  }
  if (format === 'hml') {
    return [
      { kind: 'FIELDBEGIN', format: 'hml', xml: { name: 'FIELDBEGIN', attrs: { Type: f.hml, Name: '', InstId: id, Editable: 'false', Dirty: 'false', Property: '0', Command: f.command(url) }, children: [] } },
      { kind: 'FIELDEND', format: 'hml', xml: { name: 'FIELDEND', attrs: { Type: f.hml, Editable: 'false', Property: '0' }, children: [] } },
    ];
  }
  const param = (tag, name, value) => ({ name: tag, attrs: { name }, children: [value] });
  return [
    {
      kind: 'fieldBegin', format: 'hwpx',
      xml: { name: 'hp:ctrl', attrs: {}, children: [{ name: 'hp:fieldBegin', attrs: { id, type: f.hwpx, name: '', editable: '0', dirty: '0', zorder: '-1', fieldid: id }, children: [
        { name: 'hp:parameters', attrs: { cnt: '4', name: '' }, children: [
          param('hp:integerParam', 'Prop', '0'),
          param('hp:stringParam', 'Command', f.command(url)),
          param('hp:stringParam', 'Path', url),
          param('hp:stringParam', 'Category', f.category),
        ] },
      ] }] },
    },
    { kind: 'fieldEnd', format: 'hwpx', xml: { name: 'hp:ctrl', attrs: {}, children: [{ name: 'hp:fieldEnd', attrs: { beginIDRef: id, fieldid: id }, children: [] }] } },
  ];
}

/** A field's begin as {type: 'link' | 'crossref', target}, or null for anything else. */
export function fieldOf(o) {
  let cmd = null, type = null;
  if (o.format === 'hwp' && (o.kind === '%hlk' || o.kind === '%xrf') && o.records?.[0]) {
    const d = o.records[0].data;
    if (d.length < 11) return null;
    const n = d[9] | (d[10] << 8);
    cmd = '';
    for (let i = 0; i < n && 11 + 2 * i + 1 < d.length; i++) cmd += String.fromCharCode(d[11 + 2 * i] | (d[12 + 2 * i] << 8));
    type = o.kind === '%hlk' ? 'link' : 'crossref';
  } else if ((o.format === 'hwpx' || o.format === 'hml') && o.xml) {
    const begin = [o.xml, ...o.xml.children].find((e) => typeof e !== 'string' && /(^|:)(fieldBegin|FIELDBEGIN)$/.test(e.name));
    const kind = String(begin?.attrs.type ?? begin?.attrs.Type ?? '');
    type = /hyperlink/i.test(kind) ? 'link' : /crossref/i.test(kind) ? 'crossref' : null;
    if (!type) return null;
    const find = (e) => {
      for (const c of e.children) {
        if (typeof c === 'string') continue;
        if (/(^|:)stringParam$/i.test(c.name) && /command/i.test(String(c.attrs.name ?? c.attrs.Name ?? ''))) return c.children.filter((x) => typeof x === 'string').join('');
        const hit = find(c);
        if (hit !== null) return hit;
      }
      return null;
    };
    cmd = find(begin) ?? String(begin.attrs.Command ?? '');
  }
  if (cmd === null || !type) return null;
  if (type === 'link') { const url = cmd.split(';')[0].replace(/\\:/g, ':'); return url ? { type, target: url } : null; }
  const m = /^\?#((?:\\.|[^;])*)/.exec(cmd);
  return m && m[1] ? { type, target: unescape(m[1]) } : null;
}
export const linkOf = (o) => { const f = fieldOf(o); return f?.type === 'link' ? f.target : null; };

/** A bookmark's name, from the object the readers kept for it, else null. */
export function bookmarkOf(o) {
  if (o.format === 'hwp' && o.kind === 'bokm') {
    // Its name is the string item of the control's parameter set (CTRL_DATA).
    const rec = o.records?.find((r) => r.tag === TAG.CTRL_HEADER + 16);
    const d = rec?.data;
    if (!d || d.length < 10) return null;
    for (let i = 4; i + 6 <= d.length; i += 2) {
      const type = d[i + 2] | (d[i + 3] << 8), n = d[i + 4] | (d[i + 5] << 8);
      if (type === 1 && n > 0 && i + 6 + 2 * n <= d.length) {
        let s = '';
        for (let k = 0; k < n; k++) s += String.fromCharCode(d[i + 6 + 2 * k] | (d[i + 7 + 2 * k] << 8));
        return s;
      }
    }
    return null;
  }
  if (o.xml) {
    const all = [o.xml, ...o.xml.children.filter((e) => typeof e !== 'string')];
    const b = all.find((e) => /(^|:)(bookmark|BOOKMARK)$/.test(e.name));
    return b ? String(b.attrs.name ?? b.attrs.Name ?? '') || null : null;
  }
  return null;
}

/** A new bookmark object of the document's format. */
function bookmarkObject(format, name) {
  if (format === 'hwp') {
    const data = new ByteWriter().u16(0x021b).i16(1).u16(0x4000).u16(1).hwpString(name).toBytes();
    return { kind: 'bokm', format: 'hwp', ch: 22, records: [{ level: 0, tag: TAG.CTRL_HEADER, data: new ByteWriter().u32(ctrlId('bokm')).toBytes() }, { level: 1, tag: TAG.CTRL_HEADER + 16, data }] };
  }
  if (format === 'hml') return { kind: 'BOOKMARK', format: 'hml', xml: { name: 'BOOKMARK', attrs: { Name: name }, children: [] } };
  return { kind: 'bookmark', format: 'hwpx', xml: { name: 'hp:ctrl', attrs: {}, children: [{ name: 'hp:bookmark', attrs: { name }, children: [] }] } };
}

const refused = (key) => JSON.stringify({ ok: false, updated: 0, paragraph: null, offset: null, message: MESSAGES[key] });

const NAME = /^[^\u0000-\u001f\u007f]{1,100}$/;
const clean = (v) => String(v ?? '').replace(/[\u0000-\u001f\u007f]/g, '');

export const referenceMethods = {
  /**
   * Hyperlinks and cross-references. request:
   * {action "link", section, paragraph, start, end, url, text?} puts a link over [start, end) (or
   * inserts `text` there as its text); {action "crossref", …, bookmark, text?} the same for a
   * cross-reference to a bookmark; {action "bookmark", section, paragraph, offset, name} sets a
   * bookmark; {action "unlink" | "update", section, paragraph, offset, url? | bookmark?} removes the
   * link or cross-reference at offset, or gives it a new address or bookmark. One undo step.
   * → {ok, updated, paragraph, offset, message}.
   */
  kovaEditReferences(request) {
    const r = typeof request === 'string' ? JSON.parse(request) : request;
    const { action, section, paragraph } = r || {};
    const p = this._para(section, paragraph);
    if (action === 'link' || action === 'crossref') {
      const type = action === 'link' ? 'link' : 'crossref';
      const target = type === 'link' ? String(r.url ?? '').trim() : clean(r.bookmark);
      if (type === 'link' && !SAFE_URL.test(target)) return refused('badUrl');
      if (type === 'crossref' && !this.bookmarkNames().includes(target)) return refused('noBookmark');
      let start = Number(r.start), end = Number(r.end ?? r.start);
      this._check({ section, paragraph, offset: start });
      this._check({ section, paragraph, offset: end });
      if (end < start) [start, end] = [end, start];
      const text = clean(r.text);
      if (start === end && !text) return refused('empty');
      // A field inside another is taken out first, so fields never nest.
      const [begin, close] = fieldPair(this.format, target, type);
      this.transaction(() => {
        let next = this._para(section, paragraph);
        if (start === end) { next = replaceRange(next, start, start, text); end = start + text.length; }
        const objects = withoutFieldsIn(next.objects || [], start, end, this)
          .concat({ ...begin, at: start }, { ...close, at: end }).sort((a, b) => a.at - b.at);
        const list = this._section(section).paragraphs.slice();
        this._commit(section, list, () => { list[paragraph] = { ...next, objects }; });
      });
      return JSON.stringify({ ok: true, updated: 1, paragraph, offset: end, message: '' });
    }
    if (action === 'bookmark') {
      const name = String(r.name ?? '').trim();
      if (!NAME.test(name) || this.bookmarkNames().includes(name)) return refused('badBookmark');
      const offset = Number(r.offset);
      this._check({ section, paragraph, offset });
      const objects = [...(p.objects || []), { ...bookmarkObject(this.format, name), at: offset }].sort((a, b) => a.at - b.at);
      const list = this._section(section).paragraphs.slice();
      this._commit(section, list, () => { list[paragraph] = { ...p, objects }; });
      return JSON.stringify({ ok: true, updated: 1, paragraph, offset, message: '' });
    }
    if (action === 'unlink' || action === 'update') {
      const offset = Number(r.offset);
      this._check({ section, paragraph, offset });
      const objects = (p.objects || []).slice();
      const i = fieldIndexAt(objects, offset, p.text.length, this);
      if (i < 0) return refused('noLink');
      const { type } = fieldOf(objects[i]);
      const j = this._fieldEnd(objects, objects[i]);
      if (action === 'update') {
        const target = type === 'link' ? String(r.url ?? '').trim() : clean(r.bookmark);
        if (type === 'link' && !SAFE_URL.test(target)) return refused('badUrl');
        if (type === 'crossref' && !this.bookmarkNames().includes(target)) return refused('noBookmark');
        const [begin, close] = fieldPair(this.format, target, type);
        objects[i] = { ...begin, at: objects[i].at };
        if (j >= 0) objects[j] = { ...close, at: objects[j].at };
      }
      const kept = action === 'unlink' ? objects.filter((_, k) => k !== i && k !== j) : objects;
      const list = this._section(section).paragraphs.slice();
      this._commit(section, list, () => { list[paragraph] = { ...p, objects: kept }; });
      return JSON.stringify({ ok: true, updated: 1, paragraph, offset, message: '' });
    }
    throw new HwpError(MESSAGES.unknown, 'BAD_REQUEST');
  },

  /** The link or cross-reference whose field holds a body position: {type, target, start, end} or null. */
  referenceAt(section, paragraph, offset) {
    this._check({ section, paragraph, offset });
    const p = this.model.sections[section].paragraphs[paragraph];
    const objects = p.objects || [];
    const i = fieldIndexAt(objects, offset, p.text.length, this);
    if (i < 0) return null;
    const end = objects[this._fieldEnd(objects, objects[i])];
    return { ...fieldOf(objects[i]), start: objects[i].at, end: end ? end.at : p.text.length };
  },

  /** The names of the body's bookmarks, in document order. */
  bookmarkNames() {
    const out = [];
    for (const s of this.model.sections) for (const p of s.paragraphs) for (const o of p.objects || []) {
      const name = bookmarkOf(o);
      if (name && !out.includes(name)) out.push(name);
    }
    return out;
  },
};

/** The field (link or cross-reference) that holds offset, as an index into objects, or -1. */
function fieldIndexAt(objects, offset, length, doc) {
  for (let i = 0; i < objects.length; i++) {
    if (!fieldOf(objects[i])) continue;
    const end = objects[doc._fieldEnd(objects, objects[i])];
    if (objects[i].at <= offset && offset <= (end ? end.at : length)) return i;
  }
  return -1;
}

/** The objects of a paragraph less the fields that overlap [start, end]. */
function withoutFieldsIn(objects, start, end, doc) {
  const drop = new Set();
  objects.forEach((o, i) => {
    if (o.at > end || !fieldOf(o)) return;
    const j = doc._fieldEnd(objects, o);
    if (j >= 0 && objects[j].at < start) return;
    drop.add(i);
    if (j >= 0) drop.add(j);
  });
  return objects.filter((_, i) => !drop.has(i));
}
