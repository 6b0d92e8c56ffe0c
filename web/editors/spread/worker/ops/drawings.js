// Pictures and charts. Methods of the document (`this` is the SpreadDocument).
import { parseRange, rangeText } from '../refs.js';
import { boxOf, frameAt } from '../anchors.js';
import { CHART_LIMIT, CHART_TYPES, checkAnchor, colLetters, MSG, Refusal } from '../rules.js';

export const drawingOps = {
  /**
   * Pictures: one made in the editor is added, moved or sized, or deleted; a file's own pictures stay
   * as they are. The answer's operation result is the picture without its bytes.
   */
  opImage(op, ctx) {
    const s = this.sheetAt(op);
    const list = [...(this.book.sheets[s].images ?? [])];
    const brief = (i) => ({ id: i.id, title: i.title, anchor: i.anchor, editable: true });
    if (op.type === 'image.create') {
      const im = op.image ?? {};
      if (im.mime !== 'image/png' && im.mime !== 'image/jpeg') throw new Refusal(MSG.imageKind);
      if (typeof im.base64 !== 'string' || !im.base64 || im.base64.length > 2_800_000) throw new Refusal(MSG.imageKind);
      const title = typeof im.title === 'string' ? im.title.slice(0, 256) : '';
      const anchor = checkAnchor(im.anchor, true);
      let n = list.length + 1;
      while (list.some((i) => i.id === `img${n}`)) n++;
      const image = { id: `img${n}`, title, mime: im.mime, base64: im.base64, anchor, editable: true };
      list.push(image);
      this.setMeta(ctx, s, 'images', list);
      ctx.opResult = brief(image);
      return;
    }
    const at = list.findIndex((i) => i.id === op.id);
    if (at < 0) throw new Refusal(MSG.imageMissing(op.id));
    if (!list[at].editable) throw new Refusal(MSG.imageLocked);
    if (op.type === 'image.delete') {
      list.splice(at, 1);
      this.setMeta(ctx, s, 'images', list);
      ctx.opResult = { deletedImageId: op.id };
      return;
    }
    const anchor = checkAnchor({ ...list[at].anchor, ...op.anchor }, true);
    list[at] = { ...list[at], anchor };
    this.setMeta(ctx, s, 'images', list);
    ctx.opResult = brief(list[at]);
  },

  /**
   * Charts made in the editor: created from a header-plus-data table (`sourceSheet`, `range`: the
   * first column names the categories, each further column is a series named by its header) or from
   * series references (`seriesRefs`), changed in place keeping their identity, or deleted. A file's
   * own charts stay as they are. The answer's operation result is the chart.
   */
  opChart(op, ctx) {
    const s = this.sheetAt(op);
    const list = [...(this.book.sheets[s].charts ?? [])];
    if (op.type === 'chart.create') {
      const total = this.book.sheets.reduce((n, x) => n + (x.charts?.length ?? 0), 0);
      if (total >= CHART_LIMIT) throw new Refusal('차트는 통합 문서당 20개까지 지원합니다.');
      let n = list.length + 1;
      while (list.some((c) => c.id === `chart${n}`)) n++;
      const chart = this.buildChart(op.chart, s, `chart${n}`);
      list.push(chart);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = chart;
      return;
    }
    const at = list.findIndex((c) => c.id === op.id);
    if (at < 0) throw new Refusal('Chart not found; read the exact sheet charts before editing.');
    if (!list[at].editable) throw new Refusal('This original chart is locked; preserve it.');
    if (op.type === 'chart.delete') {
      list.splice(at, 1);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = { deletedChartId: op.id };
      return;
    }
    const old = list[at];
    if (old.imported) {
      list[at] = this.updateFileChart(old, op.chart ?? {}, s);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = list[at];
      return;
    }
    const spec = { type: old.type, title: old.title, ...(old.seriesRefs ? { seriesRefs: old.seriesRefs } : { sourceSheet: old.sourceSheet, range: old.range }), ...(op.chart ?? {}) };
    if (op.chart?.seriesRefs) delete spec.range;
    if (op.chart?.range) delete spec.seriesRefs;
    spec.anchor = { ...old.anchor, ...(op.chart?.anchor ?? {}) };
    // An old chart without its table (read back from a file) keeps its series unless new ones are given.
    list[at] = !spec.range && !spec.seriesRefs ? { ...this.buildChart({ ...spec, seriesRefs: [] }, s, old.id, old.series) } : this.buildChart(spec, s, old.id);
    this.setMeta(ctx, s, 'charts', list);
    ctx.opResult = list[at];
  },

  /**
   * A file's own chart changed in place: a new place or size moves its drawing anchor (the kind of
   * anchor stays); a new kind, title or data makes the save write its chart part anew. Its series
   * count stays as the file has it.
   */
  updateFileChart(old, change, s) {
    const sheet = this.book.sheets[s];
    let next = { ...old };
    if (change.anchor !== undefined) {
      const a = { ...old.anchor, ...change.anchor };
      const anchor = checkAnchor(a, true);
      const sized = change.anchor.width !== undefined || change.anchor.height !== undefined;
      if (sized && (anchor.width < 240 || anchor.width > 1800 || anchor.height < 180 || anchor.height > 1200)) throw new Refusal('차트 크기는 너비 240–1800, 높이 180–1200 픽셀입니다.');
      const frame = frameAt(old.frame, anchor, sheet);
      next = { ...next, frame, anchor: boxOf(frame, sheet) };
    }
    const content = ['type', 'title', 'seriesRefs', 'range', 'sourceSheet'].filter((k) => change[k] !== undefined);
    if (content.length) {
      // The place is the anchor's own business above; the chart is built at the default size only to check its data.
      const spec = { type: old.type, title: old.title, ...change };
      delete spec.anchor;
      const given = change.seriesRefs !== undefined || change.range !== undefined;
      const built = this.buildChart(given ? spec : { ...spec, seriesRefs: [] }, s, old.id, given ? null : old.series);
      if (built.series.length !== old.series.length) throw new Refusal(`이 파일의 차트는 계열 수(${old.series.length}개)를 바꿀 수 없습니다.`);
      next = { ...next, type: built.type, title: built.title, series: built.series, legend: old.legend, rewrite: true };
    }
    return next;
  },

  buildChart(spec, s, id, keepSeries = null) {
    if (!spec || typeof spec !== 'object') throw new Refusal('차트 설정이 올바르지 않습니다.');
    if (!CHART_TYPES.includes(spec.type)) throw new Refusal(`차트 종류는 ${CHART_TYPES.join(', ')} 중 하나입니다.`);
    const title = spec.title === undefined || spec.title === null ? '' : String(spec.title);
    if (title.length > 255) throw new Refusal('차트 제목은 255자 이하입니다.');
    const quoted = (name) => `'${name.replace(/'/g, "''")}'`;
    const abs = (r0, c0, r1, c1) => (r0 === r1 && c0 === c1 ? `$${colLetters(c0)}$${r0}` : `$${colLetters(c0)}$${r0}:$${colLetters(c1)}$${r1}`);
    const sheetOf = (key) => {
      if (key === undefined || key === null) return this.book.sheets[s];
      const found = this.book.sheets.find((x) => x.id === key || x.name === key);
      if (!found) throw new Refusal(`Sheet does not exist: ${key}`);
      return found;
    };
    let series;
    const out = { id, type: spec.type, title, editable: true };
    if (keepSeries) {
      series = keepSeries;
    } else if (Array.isArray(spec.seriesRefs)) {
      if (spec.seriesRefs.length < 1 || spec.seriesRefs.length > 8) throw new Refusal('계열은 1개부터 8개까지입니다.');
      const refOf = (x) => {
        if (!x) return undefined;
        const b = parseRange(String(x.range ?? '').replace(/\$/g, ''));
        if (!b) throw new Refusal('계열 범위는 A1:C20 형식이어야 합니다.');
        return `${quoted(sheetOf(x.sheet).name)}!${abs(b[0], b[1], b[2], b[3])}`;
      };
      series = spec.seriesRefs.map((x) => {
        const one = { name: typeof x?.literalName === 'string' ? x.literalName : null, categories: [], values: [] };
        if (Array.isArray(x?.values?.literal)) one.values = x.values.literal.slice(0, 1000).map((v) => (typeof v === 'number' && Number.isFinite(v) ? v : null));
        else one.valuesRef = refOf(x?.values);
        if (Array.isArray(x?.categories?.literal)) one.categories = x.categories.literal.slice(0, 1000).map((v) => String(v ?? ''));
        else if (x?.categories) one.categoriesRef = refOf(x.categories);
        if (x?.name && !x.name.literal) one.nameRef = refOf(x.name);
        return one;
      });
      out.seriesRefs = spec.seriesRefs;
    } else {
      const src = sheetOf(spec.sourceSheet);
      const b = parseRange(String(spec.range ?? '').replace(/\$/g, ''));
      if (!b) throw new Refusal('A1 형식 범위를 쓰세요. 예: A1:C20');
      const [r0, c0, r1, c1] = b;
      if (r1 - r0 < 1) throw new Refusal('차트 범위에는 머리글 행과 데이터 행이 있어야 합니다.');
      if (c1 - c0 + 1 > 9) throw new Refusal('계열은 1개부터 8개까지입니다.');
      const q = quoted(src.name);
      const cats = c1 > c0 ? `${q}!${abs(r0 + 1, c0, r1, c0)}` : undefined;
      series = [];
      for (let c = c1 > c0 ? c0 + 1 : c0; c <= c1; c++) {
        series.push({ name: null, categories: [], values: [], valuesRef: `${q}!${abs(r0 + 1, c, r1, c)}`, nameRef: `${q}!${abs(r0, c, r0, c)}`, ...(cats ? { categoriesRef: cats } : {}) });
      }
      out.sourceSheet = src.id;
      out.range = rangeText(b);
    }
    out.series = series;
    out.legend = spec.type === 'pie' || series.length > 1;
    const a = spec.anchor ?? {};
    const cell = a.cell ?? 'A1';
    const anchor = checkAnchor({ cell, xOffset: a.xOffset ?? 0, yOffset: a.yOffset ?? 0, width: a.width ?? 480, height: a.height ?? 288 }, true);
    if (anchor.width < 240 || anchor.width > 1800 || anchor.height < 180 || anchor.height > 1200) throw new Refusal('차트 크기는 너비 240–1800, 높이 180–1200 픽셀입니다.');
    out.anchor = anchor;
    return out;
  },
};
