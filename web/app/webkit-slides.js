// Slide text in WebKit: WebKit paints an element inside an SVG foreignObject that has a layer of its
// own (a relative position) without the SVG's scaling, so such text appears at full size outside a
// small slide (the slide list's pictures). Inside the presentation host, relatively positioned slide
// paragraphs and line glyphs are made static with their offset moved into margins, so that they
// stay where they were. Other browsers scale them right and are left alone.

export const isWebKit = (nav = globalThis.navigator) => /^Apple/.test(nav?.vendor ?? '');

const PARA = 'foreignObject .slide-paragraph';
const GLYPH = 'foreignObject .kova-line-glyph';
const HINT = 'foreignObject.author-hints > .placeholder-hint';

const px = (v) => {
  const n = Number.parseFloat(v);
  return Number.isFinite(n) ? n : 0;
};

/** A paragraph's offset moved into its margins, so that it and the next one keep their places. */
export function staticMargins({ top, marginTop, marginBottom }) {
  const off = px(top);
  return { marginTop: px(marginTop) + off, marginBottom: px(marginBottom) - off };
}

function fixParagraph(p) {
  if (p.style.position !== 'relative') return;
  // The margins before the first move are kept, so that an editor rewriting only the offset does not
  // get it added twice.
  if (p.dataset.kovaMargins === undefined) p.dataset.kovaMargins = `${p.style.marginTop || ''}|${p.style.marginBottom || ''}`;
  const [marginTop, marginBottom] = p.dataset.kovaMargins.split('|');
  const top = p.style.top;
  p.style.position = 'static';
  p.style.removeProperty('top');
  if (px(top) !== 0) {
    const m = staticMargins({ top, marginTop, marginBottom });
    p.style.marginTop = `${m.marginTop}px`;
    p.style.marginBottom = `${m.marginBottom}px`;
  }
}

function fixGlyph(g) {
  if (g.style.position !== 'relative') return;
  const off = px(g.style.top);
  g.style.position = 'static';
  g.style.removeProperty('top');
  g.style.lineHeight = '0';
  g.style.verticalAlign = `${-off}px`;
}

function fixNode(n) {
  if (n.nodeType !== 1) return;
  if (n.matches(PARA)) fixParagraph(n);
  else if (n.matches(GLYPH)) fixGlyph(n);
  for (const p of n.querySelectorAll(PARA)) fixParagraph(p);
  for (const g of n.querySelectorAll(GLYPH)) fixGlyph(g);
}

const watched = new WeakSet();

// Only what changed is looked at: the host redraws slides and moves objects often.
function watch(host) {
  if (!host || watched.has(host)) return;
  watched.add(host);
  fixNode(host);
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'childList') r.addedNodes.forEach(fixNode);
      else if (r.target.matches?.(PARA)) fixParagraph(r.target);
      else if (r.target.matches?.(GLYPH)) fixGlyph(r.target);
    }
  }).observe(host, { childList: true, subtree: true, attributes: true, attributeFilter: ['style'] });
}

/** Starts the fix for the presentation host once it exists; the empty-slide hint is static everywhere. */
export function initWebkitSlides({ onTabs, onOpen, nav } = {}) {
  if (!document.getElementById('webkit-slides')) {
    const style = document.createElement('style');
    style.id = 'webkit-slides';
    style.textContent = `.editor-host ${HINT}{position:static!important}`;
    document.head.append(style);
  }
  if (!isWebKit(nav)) return false;
  const find = () => document.querySelectorAll('.editor-host[data-editor="slides"]').forEach(watch);
  onTabs?.(find);
  onOpen?.(find);
  find();
  return true;
}
