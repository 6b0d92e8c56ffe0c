// Diagrams in the preview. Each library is loaded the first time a diagram of its kind is
// shown (its own chunk), and what it draws passes the sanitiser's SVG profile.
import DOMPurify from 'dompurify';

let mermaidLib = null;
let vizLib = null;
let abcLib = null;
let counter = 0;

function mermaid() {
  mermaidLib ??= import('mermaid').then(({ default: m }) => {
    m.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'default', htmlLabels: false, flowchart: { htmlLabels: false } });
    return m;
  });
  return mermaidLib;
}
function viz() {
  vizLib ??= import('@viz-js/viz').then((m) => m.instance());
  return vizLib;
}
function abc() {
  abcLib ??= import('abcjs').then((m) => m.default ?? m);
  return abcLib;
}

const svgOnly = (svg) => DOMPurify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true }, FORBID_TAGS: ['foreignObject', 'script', 'a'] });

/** SVG text of a diagram; throws with the library's message when the source is wrong. */
export async function diagramSvg(kind, source, width) {
  if (kind === 'mermaid') {
    const m = await mermaid();
    const { svg } = await m.render(`kova-mmd-${++counter}`, source);
    return svgOnly(svg);
  }
  if (kind === 'graphviz') {
    const v = await viz();
    return svgOnly(v.renderString(source, { format: 'svg' }));
  }
  if (kind === 'abc') {
    const lib = await abc();
    const holder = document.createElement('div');
    holder.style.cssText = `position:absolute;left:-10000px;top:0;width:${width ?? 800}px`;
    document.body.appendChild(holder);
    try {
      lib.renderAbc(holder, source, { add_classes: true, staffwidth: Math.max(300, (width ?? 800) - 40) });
      const svg = holder.querySelector('svg');
      if (!svg) throw new Error('abc');
      svg.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
      return svgOnly(svg.outerHTML);
    } finally {
      holder.remove();
    }
  }
  throw new Error(kind);
}

/** Draws every diagram placeholder under `root` that is not drawn yet. */
export async function drawDiagrams(root) {
  const jobs = [];
  for (const el of root.querySelectorAll('.md-diagram:not([data-drawn])')) {
    el.setAttribute('data-drawn', '');
    const source = el.querySelector('.md-diagram-source')?.textContent ?? '';
    jobs.push(
      diagramSvg(el.getAttribute('data-kind'), source, el.clientWidth).then(
        (svg) => {
          el.innerHTML = svg;
        },
        (err) => {
          el.classList.add('md-diagram-error');
          el.setAttribute('data-error', String(err?.message ?? err).slice(0, 300));
        },
      ),
    );
  }
  await Promise.all(jobs);
}
