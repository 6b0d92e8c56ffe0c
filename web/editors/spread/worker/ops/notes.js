// Links, comments and conditional formats. Methods of the document (`this` is the SpreadDocument).
import { parseRef, rangeText, refText } from '../refs.js';
import { boundsOf, CF_OPERATORS, CF_TYPES, checkStyle, MSG, Refusal } from '../rules.js';

export const noteOps = {
  opHyperlink(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    const links = { ...(this.book.sheets[s].hyperlinks ?? {}) };
    if (op.type === 'hyperlink.remove') delete links[ref];
    else {
      const target = String(op.target ?? '').trim();
      const internal = target.startsWith('#');
      if (!internal && !/^(https?:\/\/|mailto:|tel:)/i.test(target)) throw new Refusal('링크는 http(s), mailto, tel 주소나 문서 안의 위치만 쓸 수 있습니다.');
      links[ref] = { target, ...(op.tooltip ? { tooltip: String(op.tooltip) } : {}) };
    }
    this.setMeta(ctx, s, 'hyperlinks', links);
    ctx.focus = { sheet: this.book.sheets[s].id, range: ref };
  },

  opComment(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    const comments = { ...(this.book.sheets[s].comments ?? {}) };
    if (op.type === 'comment.remove' || op.type === 'comment.delete') delete comments[ref];
    else {
      const text = String(op.text ?? '');
      if (text.length > 32767) throw new Refusal('메모는 32,767자 이하로 입력하세요.');
      comments[ref] = { ...(comments[ref] ?? {}), text, author: op.author ?? comments[ref]?.author ?? '', changed: true };
    }
    this.setMeta(ctx, s, 'comments', comments);
    ctx.focus = { sheet: this.book.sheets[s].id, range: ref };
  },

  opConditional(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    const list = [...(sheet.conditionalFormats ?? [])];
    if (op.type === 'conditionalFormat.clear') {
      this.setMeta(ctx, s, 'conditionalFormats', []);
      return;
    }
    if (op.type === 'conditionalFormat.remove') {
      const ids = new Set(op.ids ?? []);
      this.setMeta(ctx, s, 'conditionalFormats', list.filter((r) => !ids.has(r.id)));
      return;
    }
    const ranges = (Array.isArray(op.ranges) ? op.ranges : [op.ranges]).map((t) => rangeText(boundsOf(t)));
    const rule = { ...(op.rule ?? {}) };
    if (!CF_TYPES.has(rule.type)) throw new Refusal(`지원하지 않는 조건부 서식 규칙: ${rule.type}`);
    if (rule.type === 'cellIs' && !CF_OPERATORS.has(rule.operator)) throw new Refusal(`지원하지 않는 조건부 서식 연산자: ${rule.operator}`);
    if (rule.type === 'top10' && !(Number.isInteger(rule.rank) && rule.rank >= 1 && rule.rank <= 1000)) throw new Refusal('순위는 1부터 1000까지입니다.');
    const formulas = rule.type === 'expression' ? [rule.formula ?? rule.formulas?.[0]] : rule.type === 'cellIs' ? rule.formulas ?? [rule.formula] : [];
    for (const f of formulas) {
      const text = String(f ?? '');
      const body = text.startsWith('=') ? text.slice(1) : text;
      if (body.length < 1 || body.length > 255) throw new Refusal('규칙 수식은 1자부터 255자까지입니다.');
      if (!this.engine.check(body, s).ok) throw new Refusal(MSG.formulaForm);
    }
    const style = checkStyle({ ...(op.style ?? rule.style ?? {}) });
    for (const k of Object.keys(style)) if (!['bold', 'italic', 'strike', 'underline', 'color', 'fill'].includes(k)) throw new Refusal(MSG.style(k));
    if (style.underline && !['none', 'single', 'double'].includes(style.underline)) throw new Refusal(MSG.style('underline'));
    delete rule.style;
    const id = `cf_${Date.now().toString(36)}_${++this.serial}`;
    list.push({ id, ranges, rule, style, authored: true });
    this.setMeta(ctx, s, 'conditionalFormats', list);
    ctx.opResult = { id };
  },
};
