// The standalone HTML export: the sanitised preview with formulas as MathML, diagrams drawn in
// and pictures inlined as data addresses, in one file that needs nothing else.
import { drawDiagrams } from '../studio/diagrams.js';
import { renderHtml } from '../studio/preview.js';

const STYLE =
  'body{max-width:860px;margin:2em auto;padding:0 1em;font:16px/1.65 system-ui,sans-serif;color:#1a1c1f}' +
  'pre,code{font-family:Consolas,ui-monospace,monospace;background:#f1f2f4}pre{padding:12px;overflow:auto}' +
  'table{border-collapse:collapse}th,td{border:1px solid #c4c7cd;padding:4px 10px}img,svg{max-width:100%}' +
  'blockquote{margin:0;padding:0 1em;color:#50545b;border-left:4px solid #c4c7cd}' +
  '.md-admonition{border-left:4px solid #2f5fc4;padding:8px 14px;margin:1em 0;background:#f6f7f9}.md-diagram-source{display:none}';
const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

async function dataUrl(src) {
  const blob = await (await fetch(src)).blob();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

export async function exportHtml(text, { flags, title }) {
  const { html } = renderHtml(text, { ...flags, mathOutput: 'mathml' });
  const holder = document.createElement('div');
  holder.style.cssText = 'position:absolute;left:-10000px;top:0;width:860px';
  holder.innerHTML = html;
  document.body.appendChild(holder);
  try {
    await drawDiagrams(holder);
    for (const img of holder.querySelectorAll('img[src]')) {
      const src = img.getAttribute('src');
      // Blob addresses die with the page; relative paths stay for a copy saved beside its pictures.
      if (/^blob:/i.test(src)) {
        try {
          img.setAttribute('src', await dataUrl(src));
        } catch {
          img.removeAttribute('src');
        }
      }
    }
    for (const el of holder.querySelectorAll('[data-line],[data-drawn],[data-kind]')) {
      el.removeAttribute('data-line');
      el.removeAttribute('data-drawn');
      el.removeAttribute('data-kind');
    }
    return `<!doctype html>\n<html lang="ko"><head><meta charset="utf-8"><meta name="generator" content="KOVA Writer · Markdown"><title>${esc(title)}</title><style>${STYLE}</style></head><body>\n${holder.innerHTML}\n</body></html>\n`;
  } finally {
    holder.remove();
  }
}
