// Fading ribbon edges in the phone view: a ribbon that scrolls sideways shows a soft edge on the
// side where more commands lie, so the row does not look complete when it is not.

/** The scrolling ribbon rows of each editor, inside its host. */
export const RIBBON_ROWS = {
  writer: '.kw-tabs, .kw-panel:not([hidden])',
  slides: '.sl-ribbon',
  spread: '.tv-ribbon-content',
  pdf: '.kpdf-bar',
};

/** Which edges fade for a scroll position: left when scrolled right, right when content lies beyond. */
export function edgesOf({ scrollLeft, scrollWidth, clientWidth }) {
  const left = Math.abs(scrollLeft);
  return { l: left > 1, r: scrollWidth - clientWidth - left > 1 };
}

const CSS = `
kova-edge.m-rb-edge{position:fixed;pointer-events:none;z-index:3;display:block}
kova-edge.m-rb-edge[hidden]{display:none}
kova-edge.m-rb-edge::before,kova-edge.m-rb-edge::after{content:"";position:absolute;top:0;bottom:0;width:26px;opacity:0;transition:opacity .16s}
kova-edge.m-rb-edge::before{left:0;background:linear-gradient(to right,var(--m-rb-bg) 12%,transparent)}
kova-edge.m-rb-edge::after{right:0;background:linear-gradient(to left,var(--m-rb-bg) 12%,transparent)}
kova-edge.m-rb-edge.is-l::before,kova-edge.m-rb-edge.is-r::after{opacity:1}
@media (prefers-reduced-motion:reduce){kova-edge.m-rb-edge::before,kova-edge.m-rb-edge::after{transition:none}}
@media print{kova-edge.m-rb-edge{display:none!important}}
`;

function background(el) {
  for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
    const c = getComputedStyle(n).backgroundColor;
    if (c && c !== 'transparent' && !/rgba\([^)]*,\s*0\)$/.test(c)) return c;
  }
  return getComputedStyle(document.body).backgroundColor || '#fff';
}

export function initRibbonEdges({ onTabs, onOpen } = {}) {
  const root = document.documentElement;
  const edges = new Map(); // ribbon row → its edge element
  let queued = false;
  let watching = false;
  const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(() => schedule()) : null;
  const changes = new MutationObserver(() => schedule());

  function ensureCss() {
    if (document.getElementById('m-rb-edge-css')) return;
    const style = document.createElement('style');
    style.id = 'm-rb-edge-css';
    style.textContent = CSS;
    document.head.append(style);
  }

  function update() {
    queued = false;
    const phone = root.classList.contains('m-on');
    const seen = new Set();
    if (phone) {
      for (const host of document.querySelectorAll('.editor-host.is-active')) {
        const sel = RIBBON_ROWS[host.dataset.editor];
        if (!sel) continue;
        for (const row of host.querySelectorAll(sel)) {
          seen.add(row);
          const { l, r } = edgesOf(row);
          let edge = edges.get(row);
          if (!edge && !l && !r) continue;
          if (!edge) {
            ensureCss();
            edge = document.createElement('kova-edge');
            edge.className = 'm-rb-edge';
            edge.setAttribute('aria-hidden', 'true');
            (row.closest('.kova-embed') ?? host).append(edge);
            edges.set(row, edge);
            sizes?.observe(row);
            changes.observe(row, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'hidden'] });
            row.addEventListener('scroll', schedule, { passive: true });
          }
          const box = row.getBoundingClientRect();
          const shown = (l || r) && box.width > 0 && box.height > 0;
          edge.hidden = !shown;
          if (!shown) continue;
          Object.assign(edge.style, { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` });
          edge.style.setProperty('--m-rb-bg', background(row));
          edge.classList.toggle('is-l', l);
          edge.classList.toggle('is-r', r);
        }
      }
    }
    for (const [row, edge] of edges) {
      if (seen.has(row) && row.isConnected) continue;
      edge.hidden = true;
      if (!row.isConnected) {
        edge.remove();
        sizes?.unobserve(row);
        edges.delete(row);
      }
    }
  }

  function schedule() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(update);
  }

  function watch() {
    if (watching) return;
    watching = true;
    document.addEventListener('scroll', schedule, { capture: true, passive: true });
    document.addEventListener(
      'click',
      () => {
        schedule();
        // The editors re-fit their ribbon after a tap.
        setTimeout(schedule, 140);
        setTimeout(schedule, 420);
      },
      true,
    );
    window.addEventListener('resize', schedule);
    const stage = document.getElementById('stage');
    if (stage) changes.observe(stage, { subtree: true, attributes: true, attributeFilter: ['class'] });
  }

  new MutationObserver(() => {
    if (root.classList.contains('m-on')) watch();
    schedule();
  }).observe(root, { attributes: true, attributeFilter: ['class', 'data-theme', 'data-mode'] });
  document.addEventListener('kova-mobile-change', () => {
    watch();
    schedule();
  });
  onTabs?.(schedule);
  onOpen?.(() => {
    schedule();
    setTimeout(schedule, 300);
  });
  if (root.classList.contains('m-on')) watch();
  schedule();
  return { update };
}
