// KaTeX's MathML of a formula turned into Office Math (m:oMath), the form Word edits natively.
import { renderMath } from '../studio/markdown.js';

const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const NARY = new Set(['∑', '∏', '∐', '∫', '∬', '∭', '∮', '⋃', '⋂', '⋁', '⋀', '⨁', '⨂']);
const run = (text, plain = false) =>
  `<m:r>${plain ? '<m:rPr><m:sty m:val="p"/></m:rPr>' : ''}<w:rPr><w:rFonts w:ascii="Cambria Math" w:hAnsi="Cambria Math"/></w:rPr><m:t xml:space="preserve">${esc(text)}</m:t></m:r>`;

const kids = (el) => [...el.children];
const e = (inner) => `<m:e>${inner}</m:e>`;

function conv(el) {
  const name = el.localName;
  const c = kids(el);
  const all = () => c.map(conv).join('');
  switch (name) {
    case 'math':
    case 'mrow':
    case 'mstyle':
    case 'mpadded':
    case 'mphantom':
    case 'menclose':
      return all();
    case 'semantics':
      return c.length ? conv(c[0]) : '';
    case 'annotation':
    case 'annotation-xml':
    case 'mspace':
      return '';
    case 'mi':
      return run(el.textContent, el.getAttribute('mathvariant') === 'normal' || el.textContent.length > 1);
    case 'mn':
    case 'mo':
    case 'mtext':
    case 'ms':
      return run(el.textContent, true);
    case 'msup':
      return `<m:sSup>${e(conv(c[0]))}<m:sup>${conv(c[1])}</m:sup></m:sSup>`;
    case 'msub':
      return `<m:sSub>${e(conv(c[0]))}<m:sub>${conv(c[1])}</m:sub></m:sSub>`;
    case 'msubsup':
      if (NARY.has(c[0].textContent.trim())) return nary(c[0], c[1], c[2]);
      return `<m:sSubSup>${e(conv(c[0]))}<m:sub>${conv(c[1])}</m:sub><m:sup>${conv(c[2])}</m:sup></m:sSubSup>`;
    case 'mfrac':
      return `<m:f><m:num>${conv(c[0])}</m:num><m:den>${conv(c[1])}</m:den></m:f>`;
    case 'msqrt':
      return `<m:rad><m:radPr><m:degHide m:val="1"/></m:radPr><m:deg/>${e(all())}</m:rad>`;
    case 'mroot':
      return `<m:rad><m:deg>${conv(c[1])}</m:deg>${e(conv(c[0]))}</m:rad>`;
    case 'mover':
      if (el.getAttribute('accent') === 'true') return `<m:acc><m:accPr><m:chr m:val="${esc(c[1].textContent.trim())}"/></m:accPr>${e(conv(c[0]))}</m:acc>`;
      return `<m:limUpp>${e(conv(c[0]))}<m:lim>${conv(c[1])}</m:lim></m:limUpp>`;
    case 'munder':
      return `<m:limLow>${e(conv(c[0]))}<m:lim>${conv(c[1])}</m:lim></m:limLow>`;
    case 'munderover':
      if (NARY.has(c[0].textContent.trim())) return nary(c[0], c[1], c[2]);
      return `<m:limUpp>${e(`<m:limLow>${e(conv(c[0]))}<m:lim>${conv(c[1])}</m:lim></m:limLow>`)}<m:lim>${conv(c[2])}</m:lim></m:limUpp>`;
    case 'mtable':
      return `<m:m>${c.map((tr) => `<m:mr>${kids(tr).map((td) => e(conv(td))).join('')}</m:mr>`).join('')}</m:m>`;
    case 'mtr':
    case 'mtd':
      return all();
    default:
      return el.textContent ? run(el.textContent) : '';
  }
}

// A large operator with its limits; the operand follows as ordinary runs (MathML keeps it
// outside), so the n-ary body stays empty.
function nary(op, sub, sup) {
  return `<m:nary><m:naryPr><m:chr m:val="${esc(op.textContent.trim())}"/><m:limLoc m:val="undOvr"/></m:naryPr><m:sub>${conv(sub)}</m:sub><m:sup>${conv(sup)}</m:sup><m:e/></m:nary>`;
}

/** m:oMath (inline) or m:oMathPara (display) for a TeX formula. */
export function texToOmml(tex, display) {
  const mathml = renderMath(tex, display, 'mathml');
  const doc = new DOMParser().parseFromString(mathml, 'text/html');
  const math = doc.querySelector('math');
  const body = math ? conv(math) : run(tex);
  const omath = `<m:oMath>${body || run(tex)}</m:oMath>`;
  return display ? `<m:oMathPara>${omath}</m:oMathPara>` : omath;
}
