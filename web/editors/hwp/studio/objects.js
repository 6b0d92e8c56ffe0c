// Studio commands for what the engine's extensions add: master pages and their logo, form
// objects, hyperlinks (the link at the caret or under the pointer is shown), pasting copied cells
// and charts made from data.
import { showDialog } from './dialog.js';
import { pickFile } from '../../../kit/pick-file.js';

const SCOPES = [['both', '양쪽'], ['odd', '홀수 쪽'], ['even', '짝수 쪽']];
const FORM_TYPES = [['checkbox', '체크 상자'], ['radio', '라디오 단추'], ['combobox', '콤보 상자'], ['edit', '입력 상자'], ['button', '명령 단추']];
const CHART_KINDS = [['bar', '막대'], ['line', '꺾은선'], ['pie', '원형']];
const list = (v) => String(v ?? '').split(',').map((x) => x.trim()).filter(Boolean);

/**
 * ctx: {win, doc, add, docNow(), view, edit(fn), t, fail(err), showMessage(text | null), inCell(pos), updateBars()}.
 */
export function installObjectCommands(ctx) {
  const { win, doc, add, view, edit, t, inCell } = ctx;
  const engine = () => ctx.docNow();
  const dialog = doc.getElementById('hs-dialog');

  /** A dialog of labelled fields ({key, label, value, choices?: [[value, label]]}) → values, or null when cancelled. */
  function askFields(title, fields, okLabel = '확인', note = '') {
    return new Promise((resolve) => {
      doc.getElementById('hs-dialog-title').textContent = t(title);
      const box = doc.getElementById('hs-dialog-body');
      box.replaceChildren();
      if (note) {
        const p = doc.createElement('p');
        p.textContent = t(note);
        box.append(p);
      }
      const inputs = new Map();
      for (const f of fields) {
        const label = doc.createElement('label');
        label.className = 'hs-field-row';
        const name = doc.createElement('span');
        name.textContent = t(f.label);
        let el;
        if (f.choices) {
          el = doc.createElement('select');
          for (const [value, text] of f.choices) {
            const o = doc.createElement('option');
            o.value = value;
            o.textContent = t(text);
            el.append(o);
          }
        } else {
          el = doc.createElement('input');
          el.setAttribute('data-i18n-ignore', '');
        }
        el.className = 'hs-field';
        el.name = f.key;
        el.value = String(f.value ?? '');
        if (f.onChange) el.addEventListener('change', () => f.onChange(el.value, inputs));
        inputs.set(f.key, el);
        label.append(name, el);
        box.append(label);
      }
      doc.getElementById('hs-dialog-ok').textContent = t(okLabel);
      showDialog(dialog, (value) => {
        doc.getElementById('hs-input')?.focus({ preventScroll: true });
        if (value !== 'ok') return resolve(null);
        resolve(Object.fromEntries([...inputs].map(([k, el]) => [k, el.value])));
      });
      // The first text field takes the keys, so Enter applies (a list box would swallow it).
      const first = [...inputs.values()].find((el) => el.tagName === 'INPUT') ?? inputs.values().next().value;
      first?.focus();
      first?.select?.();
    });
  }

  const body = () => !!engine() && !inCell(view.focus);
  const here = () => view.focus;

  // --- master pages ---
  add('page:master-page', '바탕쪽…', 'page', async (params = {}) => {
    const at = here();
    let { scope, text } = params;
    if (scope === undefined) {
      const current = (s) => JSON.parse(engine().kovaGetMasterPage(at.section, s)).text;
      const v = await askFields('바탕쪽', [
        { key: 'scope', label: '적용할 쪽', value: 'both', choices: SCOPES, onChange: (s, inputs) => { inputs.get('text').value = current(s); } },
        { key: 'text', label: '바탕쪽 글', value: current('both') },
      ], '적용', '바탕쪽은 이 구역의 모든 쪽 본문 뒤에 그려집니다. 글을 비우면 바탕쪽을 지웁니다.');
      if (!v) return { ok: false, reason: 'cancelled' };
      ({ scope, text } = v);
    }
    await edit(() => engine().kovaSetMasterPage(at.section, scope, String(text ?? '').trim() ? String(text) : null));
    return { ok: true };
  }, { opensDialog: true });

  const pictureTypes = '.png,.jpg,.jpeg,image/png,image/jpeg';
  const isPng = (file) => /\.png$/i.test(file.name);
  /** A PNG's or JPEG's size in pixels from its header, or null for anything else (the engine refuses it then). */
  function pixels({ bytes: b }) {
    const u16 = (i) => (b[i] << 8) | b[i + 1];
    const u32 = (i) => u16(i) * 65536 + u16(i + 2);
    if (b.length > 24 && b[0] === 0x89 && b[1] === 0x50 && b[12] === 0x49 && b[13] === 0x48) return { width: u32(16), height: u32(20) };
    // JPEG: the frame header (SOF0–SOF15 but DHT, JPG and DAC) holds height then width.
    for (let i = 2; b[0] === 0xff && b[1] === 0xd8 && i + 9 < b.length && b[i] === 0xff; i += 2 + u16(i + 2)) {
      const m = b[i + 1];
      if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc) return { width: u16(i + 7), height: u16(i + 5) };
    }
    return null;
  }
  /** Puts a logo (PNG or JPEG) 30 mm wide, its height by the picture's proportions, on a master page. */
  async function addLogo(scope = 'both') {
    const file = await pickFile(win, { accept: pictureTypes });
    if (!file || !engine()) return { ok: false, reason: 'cancelled' };
    const ext = isPng(file) ? 'png' : 'jpg';
    const size = pixels(file);
    const ratio = size ? size.height / size.width : 1;
    const at = here();
    const width = 8504; // 30 mm
    await edit(() => engine().kovaAddMasterLogo(at.section, scope, file.bytes, width, Math.max(1, Math.round(width * ratio)), ext));
    return { ok: true };
  }
  add('page:master-logo', '바탕쪽 로고 넣기…', 'page', () => addLogo(), { opensDialog: true });

  // A picture at the caret at its own size (a pixel at 96 dpi), no wider than its table cell or the page's text.
  add('insert:picture', '그림', 'insert', async () => {
    const at = here();
    const file = await pickFile(win, { accept: pictureTypes });
    if (!file || !engine()) return { ok: false, reason: 'cancelled' };
    const size = pixels(file);
    const [w, h] = [(size?.width ?? 0) * 75, (size?.height ?? 0) * 75];
    await edit(() => (inCell(at)
      ? engine().kovaInsertCellInlinePicture(at.section, at.paragraph, at.control, at.cell, at.cellParagraph, at.offset, file.bytes, w, h, file.name)
      : engine().insertPicture(at, file.bytes, w, h, file.name)));
    return { ok: true };
  }, { opensDialog: true, enabled: () => !!engine() });

  // --- notes: a footnote at the foot of its page, an endnote after the document's last page ---
  for (const [kind, label] of [['footnote', '각주'], ['endnote', '미주']]) {
    add(`insert:${kind}`, label, 'insert', async (params = {}) => {
      const at = here();
      let { text } = params;
      if (text === undefined) {
        const v = await askFields(label, [{ key: 'text', label: '내용', value: '' }], '넣기');
        if (!v) return { ok: false, reason: 'cancelled' };
        ({ text } = v);
      }
      await edit(() => engine().insertNote(at, kind, text));
      return { ok: true };
    }, { opensDialog: true, enabled: body });
  }

  // --- form objects ---
  const cellPath = (pos) => (inCell(pos) ? JSON.stringify([{ control: pos.control, cell: pos.cell, cellParagraph: pos.cellParagraph }]) : null);
  add('insert:form', '양식 개체 넣기…', 'insert', async (params = {}) => {
    const at = here();
    let props = params.type ? params : null;
    if (!props) {
      const v = await askFields('양식 개체 넣기', [
        { key: 'type', label: '종류', value: 'checkbox', choices: FORM_TYPES },
        { key: 'caption', label: '글', value: '' },
        { key: 'items', label: '항목 (쉼표로 나눔)', value: '' },
      ], '넣기');
      if (!v) return { ok: false, reason: 'cancelled' };
      props = { type: v.type, caption: v.caption, value: v.type === 'edit' ? v.caption : '', items: list(v.items) };
    }
    await edit(() => engine().kovaSetForm(at.section, at.paragraph, at.offset, cellPath(at), JSON.stringify(props)));
    return { ok: true };
  }, { opensDialog: true });
  const formsHere = () => {
    const at = here();
    try {
      return JSON.parse(engine().kovaListForms(at.section, at.paragraph, cellPath(at)));
    } catch {
      return [];
    }
  };
  add('insert:form-properties', '양식 개체 속성…', 'insert', async (params = {}) => {
    const at = here();
    const forms = formsHere();
    if (!forms.length) return { ok: false, reason: 'nothing' };
    // The form nearest the caret in its paragraph.
    const form = forms.reduce((a, b) => (Math.abs(b.offset - at.offset) < Math.abs(a.offset - at.offset) ? b : a));
    let props = params.index !== undefined ? params : null;
    if (!props) {
      const v = await askFields('양식 개체 속성', [
        { key: 'caption', label: '글', value: form.caption || form.value },
        { key: 'checked', label: '선택됨', value: form.checked ? 'yes' : 'no', choices: [['yes', '예'], ['no', '아니요']] },
        { key: 'enabled', label: '사용할 수 있음', value: form.enabled ? 'yes' : 'no', choices: [['yes', '예'], ['no', '아니요']] },
      ], '적용');
      if (!v) return { ok: false, reason: 'cancelled' };
      props = { index: form.index, caption: v.caption, value: form.type === 'edit' || form.type === 'combobox' ? v.caption : form.value, checked: v.checked === 'yes', enabled: v.enabled === 'yes' };
    }
    await edit(() => engine().kovaSetForm(at.section, at.paragraph, at.offset, cellPath(at), JSON.stringify(props)));
    return { ok: true };
  }, { opensDialog: true, enabled: () => !!engine() && formsHere().length > 0 });

  // --- hyperlinks ---
  const linkAt = (pos) => {
    if (!engine() || !pos || inCell(pos)) return null;
    try {
      return JSON.parse(engine().kovaLinkAt(pos.section, pos.paragraph, pos.offset));
    } catch {
      return null;
    }
  };
  add('insert:hyperlink', '하이퍼링크…', 'insert', async (params = {}) => {
    const { start, end } = view.range();
    const found = linkAt(start);
    let { url, text } = params;
    if (url === undefined) {
      const fields = [{ key: 'url', label: '주소', value: found?.url ?? 'https://' }];
      if (!found && view.collapsed()) fields.push({ key: 'text', label: '표시할 글', value: '' });
      const v = await askFields('하이퍼링크', fields, '확인', found ? '주소를 비우면 하이퍼링크를 지웁니다.' : '');
      if (!v) return { ok: false, reason: 'cancelled' };
      ({ url, text } = v);
    }
    const request = found
      ? (String(url ?? '').trim() ? { action: 'update', section: start.section, paragraph: start.paragraph, offset: start.offset, url } : { action: 'unlink', section: start.section, paragraph: start.paragraph, offset: start.offset })
      : { action: 'link', section: start.section, paragraph: start.paragraph, start: start.offset, end: end.section === start.section && end.paragraph === start.paragraph ? end.offset : start.offset, url, text };
    let answer = null;
    await edit(() => {
      answer = JSON.parse(engine().kovaEditReferences(JSON.stringify(request)));
      return answer.ok ? answer : false;
    });
    if (!answer.ok) throw new Error(t(answer.message));
    showLink();
    return { ok: true };
  }, { shortcut: 'Ctrl+K', opensDialog: true, enabled: () => !!engine() && !inCell(view.range().start) });

  // --- bookmarks and cross-references ---
  const refAt = (pos) => {
    if (!engine() || !pos || inCell(pos)) return null;
    try {
      return engine().referenceAt(pos.section, pos.paragraph, pos.offset);
    } catch {
      return null;
    }
  };
  const referenceEdit = async (request) => {
    let answer = null;
    await edit(() => {
      answer = JSON.parse(engine().kovaEditReferences(JSON.stringify(request)));
      return answer.ok ? answer : false;
    });
    if (!answer.ok) throw new Error(t(answer.message));
    // The caret goes after a new cross-reference's text, as after typed text.
    if (request.action === 'crossref') view.set({ section: request.section, paragraph: answer.paragraph, offset: answer.offset });
    showLink();
    return { ok: true };
  };
  add('insert:bookmark', '책갈피…', 'insert', async (params = {}) => {
    const at = view.range().start;
    let { name } = params;
    if (name === undefined) {
      const v = await askFields('책갈피', [{ key: 'name', label: '책갈피 이름', value: '' }], '넣기');
      if (!v) return { ok: false, reason: 'cancelled' };
      ({ name } = v);
    }
    return referenceEdit({ action: 'bookmark', section: at.section, paragraph: at.paragraph, offset: at.offset, name });
  }, { opensDialog: true, enabled: body });
  // A new cross-reference names one of the document's bookmarks; at a cross-reference the dialog
  // changes its bookmark, or removes it.
  add('insert:cross-reference', '상호 참조…', 'insert', async (params = {}) => {
    const { start, end } = view.range();
    const found = refAt(start);
    const editing = found?.type === 'crossref';
    const names = engine().bookmarkNames();
    if (!names.length) throw new Error(t('참조할 책갈피가 없습니다. 먼저 책갈피를 넣으세요.'));
    let { bookmark, text } = params;
    if (bookmark === undefined) {
      const choices = names.map((n) => [n, n]);
      if (editing) choices.push(['', '상호 참조 지우기']);
      const fields = [{ key: 'bookmark', label: '참조할 책갈피', value: editing ? found.target : names[0], choices }];
      if (!editing && view.collapsed()) fields.push({ key: 'text', label: '표시할 글', value: '' });
      const v = await askFields('상호 참조', fields, '확인');
      if (!v) return { ok: false, reason: 'cancelled' };
      ({ bookmark, text } = v);
    }
    const here = { section: start.section, paragraph: start.paragraph };
    if (editing) return referenceEdit(bookmark ? { action: 'update', ...here, offset: start.offset, bookmark } : { action: 'unlink', ...here, offset: start.offset });
    const to = end.section === start.section && end.paragraph === start.paragraph ? end.offset : start.offset;
    return referenceEdit({ action: 'crossref', ...here, start: start.offset, end: to, bookmark, text: text || (to === start.offset ? bookmark : '') });
  }, { opensDialog: true, enabled: () => body() && engine().bookmarkNames().length > 0 });

  // The link at the caret stays in the status bar while the caret is in it; the one under the
  // pointer shows as the page's tooltip.
  function showLink() {
    const found = refAt(view.focus);
    ctx.showMessage(!found ? null : found.type === 'link' ? t('하이퍼링크: {{0}}', found.target) : t('상호 참조: {{0}}', found.target));
  }
  const container = doc.getElementById('scroll-container');
  let hoverAt = 0;
  container.addEventListener('mousemove', (e) => {
    if (e.timeStamp - hoverAt < 80) return;
    hoverAt = e.timeStamp;
    const found = linkAt(view.positionAt(e));
    const title = found ? found.url : '';
    if (container.title !== title) container.title = title;
  });

  // --- cells ---
  add('table:paste-cells', '셀 붙이기', 'table', async () => {
    const at = here();
    const cell = engine().table(at.section, at.paragraph, at.control).cells[at.cell];
    let answer = null;
    await edit(() => {
      answer = JSON.parse(engine().kovaPasteTableCells(at.section, at.paragraph, at.control, cell.row, cell.col));
      return answer.ok ? answer : false;
    });
    return answer;
  }, { enabled: () => !!engine() && inCell(view.focus) });

  // --- charts ---
  // In a table the chart starts from it: the first row names the items, each further row is a series.
  function tableSeries(at) {
    if (!inCell(at)) return null;
    const tb = engine().table(at.section, at.paragraph, at.control);
    const text = (r, c) => tb.cells.find((x) => x.row === r && x.col === c)?.paragraphs.join(' ') ?? '';
    const labels = Array.from({ length: tb.cols - 1 }, (_, c) => text(0, c + 1));
    const series = Array.from({ length: tb.rows - 1 }, (_, r) => `${text(r + 1, 0)}: ${labels.map((_, c) => text(r + 1, c + 1)).join(', ')}`);
    return { labels: labels.join(', '), series: series.join('; ') };
  }
  add('insert:chart', '차트…', 'insert', async (params = {}) => {
    let chart = params.kind ? params : null;
    const at = inCell(here()) ? { section: here().section, paragraph: here().paragraph, offset: 0 } : here();
    if (!chart) {
      const from = tableSeries(here()) ?? { labels: '1분기, 2분기, 3분기', series: '매출: 10, 20, 30' };
      const v = await askFields('차트', [
        { key: 'kind', label: '종류', value: 'bar', choices: CHART_KINDS },
        { key: 'title', label: '제목', value: '' },
        { key: 'labels', label: '항목 (쉼표로 나눔)', value: from.labels },
        { key: 'series', label: '계열 (이름: 값, 값; …)', value: from.series },
      ], '넣기');
      if (!v) return { ok: false, reason: 'cancelled' };
      const series = v.series.split(';').map((s) => s.trim()).filter(Boolean).map((s) => {
        const m = /^(.*?):(.*)$/.exec(s);
        return { name: m ? m[1].trim() : '', values: list(m ? m[2] : s).map((x) => Number(x.replace(/,/g, ''))) };
      });
      chart = { kind: v.kind, title: v.title, labels: list(v.labels), series };
    }
    let answer = null;
    await edit(() => {
      answer = JSON.parse(engine().kovaInsertNativeChart(at.section, at.paragraph, at.offset, JSON.stringify(chart)));
      return answer.ok ? answer : false;
    });
    if (!answer.ok) throw new Error(t('차트를 넣을 수 없습니다.'));
    view.set({ section: at.section, paragraph: answer.paraIdx, offset: answer.logicalOffset });
    view.reveal();
    return { ok: true };
  }, { opensDialog: true });

  return { showLink };
}
