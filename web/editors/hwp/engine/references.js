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
});

const command = (url) => `${url.replace(/:/g, '\\:')};1;0;0;`;
let fieldNo = 0x4b560000; // ids of fields made here, apart from the small ones files use

function fieldPair(format, url) {
  const id = String(++fieldNo);
  if (format === 'hwp') {
    const cmd = command(url);
    const data = new ByteWriter().u32(ctrlId('%hlk')).u32(0).u8(0).hwpString(cmd).u32(Number(id)).toBytes();
    const end = ctrlId('%hlk');
    return [
      { kind: '%hlk', format: 'hwp', ch: 3, records: [{ level: 0, tag: TAG.CTRL_HEADER, data }] },
      { kind: 'inline', format: 'hwp', ch: 4, inline: [end & 0xffff, end >>> 16, 0, 0, 0, 0] },
    ];
  }
  if (format === 'hml') {
    return [
      { kind: 'FIELDBEGIN', format: 'hml', xml: { name: 'FIELDBEGIN', attrs: { Type: 'Hyperlink', Name: '', InstId: id, Editable: 'false', Dirty: 'false', Property: '0', Command: command(url) }, children: [] } },
      { kind: 'FIELDEND', format: 'hml', xml: { name: 'FIELDEND', attrs: { Type: 'Hyperlink', Editable: 'false', Property: '0' }, children: [] } },
    ];
  }
  const param = (tag, name, value) => ({ name: tag, attrs: { name }, children: [value] });
  return [
    {
      kind: 'fieldBegin', format: 'hwpx',
      xml: { name: 'hp:ctrl', attrs: {}, children: [{ name: 'hp:fieldBegin', attrs: { id, type: 'HYPERLINK', name: '', editable: '0', dirty: '0', zorder: '-1', fieldid: id }, children: [
        { name: 'hp:parameters', attrs: { cnt: '4', name: '' }, children: [
          param('hp:integerParam', 'Prop', '0'),
          param('hp:stringParam', 'Command', command(url)),
          param('hp:stringParam', 'Path', url),
          param('hp:stringParam', 'Category', 'HWPHYPERLINK_TYPE_URL'),
        ] },
      ] }] },
    },
    { kind: 'fieldEnd', format: 'hwpx', xml: { name: 'hp:ctrl', attrs: {}, children: [{ name: 'hp:fieldEnd', attrs: { beginIDRef: id, fieldid: id }, children: [] }] } },
  ];
}

const refused = (key) => JSON.stringify({ ok: false, updated: 0, paragraph: null, offset: null, message: MESSAGES[key] });

export const referenceMethods = {
  /**
   * Hyperlink editing. request: {action "link", section, paragraph, start, end, url, text?} puts a link
   * over [start, end) (or inserts `text` there as the link's text); {action "unlink" | "update",
   * section, paragraph, offset, url?} removes or readdresses the link at offset. One undo step.
   * → {ok, updated, paragraph, offset, message}.
   */
  kovaEditReferences(request) {
    const r = typeof request === 'string' ? JSON.parse(request) : request;
    const { action, section, paragraph } = r || {};
    const p = this._para(section, paragraph);
    if (action === 'link') {
      const url = String(r.url ?? '').trim();
      if (!SAFE_URL.test(url)) return refused('badUrl');
      let start = Number(r.start), end = Number(r.end ?? r.start);
      this._check({ section, paragraph, offset: start });
      this._check({ section, paragraph, offset: end });
      if (end < start) [start, end] = [end, start];
      const text = String(r.text ?? '').replace(/[\u0000-\u001f\u007f]/g, '');
      if (start === end && !text) return refused('empty');
      // A link inside another is taken out first, so fields never nest.
      const [begin, close] = fieldPair(this.format, url);
      this.transaction(() => {
        let next = this._para(section, paragraph);
        if (start === end) { next = replaceRange(next, start, start, text); end = start + text.length; }
        const objects = withoutLinksIn(next.objects || [], start, end, this)
          .concat({ ...begin, at: start }, { ...close, at: end }).sort((a, b) => a.at - b.at);
        const list = this._section(section).paragraphs.slice();
        this._commit(section, list, () => { list[paragraph] = { ...next, objects }; });
      });
      return JSON.stringify({ ok: true, updated: 1, paragraph, offset: end, message: '' });
    }
    if (action === 'unlink' || action === 'update') {
      const offset = Number(r.offset);
      const found = JSON.parse(this.kovaLinkAt(section, paragraph, offset));
      if (!found) return refused('noLink');
      const objects = (p.objects || []).slice();
      const i = objects.findIndex((o) => o.at === found.start && this._linkOf(o) === found.url);
      const j = this._fieldEnd(objects, objects[i]);
      if (action === 'update') {
        const url = String(r.url ?? '').trim();
        if (!SAFE_URL.test(url)) return refused('badUrl');
        const [begin, close] = fieldPair(this.format, url);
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
};

/** The objects of a paragraph less the link fields that overlap [start, end]. */
function withoutLinksIn(objects, start, end, doc) {
  const drop = new Set();
  objects.forEach((o, i) => {
    if (o.at > end || doc._linkOf(o) === null) return;
    const j = doc._fieldEnd(objects, o);
    if (j >= 0 && objects[j].at < start) return;
    drop.add(i);
    if (j >= 0) drop.add(j);
  });
  return objects.filter((_, i) => !drop.has(i));
}
