// The ribbon polish layer: one style over every product's ribbon (two-row big buttons, pressed
// rings, folded groups), applied by the loader without rebuilding the products.

const STYLE_ID = 'kova-ribbon-polish';
const FRAME_PRODUCTS = new Set(['hwp', 'md', 'jtd']);
const RIBBONS = ':is(.sro-ribbon,#kova-ribbon,#writer-ribbon,section.ribbon,section#ribbon,.tv-ribbon-content,#ribbon)';

/** The polish rules with every selector under `top` (".kova-embed" or "html"). */
export function ribbonPolishCss(top) {
  const r = `${top} ${RIBBONS}`;
  const big = `${r} :is(.sro-big,.sro-fold-btn,.ribbon-seg>.tool)`;
  return (
    '@media screen{' +
    `${big}{flex-direction:column;align-items:center;justify-content:center;gap:3px;padding:4px 8px;min-width:52px}` +
    `${big} .sro-label,${r} .ribbon-seg>.tool>span{font-size:11.5px;text-align:center;line-height:1.15;white-space:normal;word-break:keep-all;overflow-wrap:normal;max-width:7em}` +
    `${r} .ribbon-seg>.tool>span{max-width:5.5em}` +
    `${r}.sro-fit-2 :is(.sro-big,.sro-fold-btn) .sro-label,${top} .sro-fit-2 ${RIBBONS} :is(.sro-big,.sro-fold-btn) .sro-label{display:block}` +
    `${r}.sro-fit-2 .ribbon-seg>.tool,${top} .sro-fit-2 ${RIBBONS} .ribbon-seg>.tool{padding-left:5px;padding-right:5px;min-width:48px}` +
    `${r} [data-group="advanced-animation"] .sro-big{flex-direction:row;gap:6px;flex-wrap:nowrap}` +
    `${r} .sro-fold-btn{display:grid;grid-template-columns:auto auto;justify-items:center}` +
    `${r} .sro-fold-btn>:first-child{grid-column:1/-1}` +
    `${r} :is([aria-pressed="true"],.is-on,.active){box-shadow:inset 0 0 0 1.5px var(--accent,var(--kova-accent,#2563eb))}` +
    `${r}{--sro-on-bg:color-mix(in srgb,var(--accent,#2563eb) 16%,var(--sro-ctl-bg,#fff));--sro-on-text:var(--accent-strong,var(--accent,#1d4ed8))}` +
    `${top} #kova-ribbon .sro-rows :is(button,.sro-ctl){min-height:0;height:var(--sro-ctl,30px)}` +
    `${top} #kova-ribbon .sro-seg>button{min-height:0;height:var(--sro-btn,28px)}` +
    `${r} .sro-fold-open{max-width:calc(100vw - 16px);flex-wrap:wrap;row-gap:6px;column-gap:4px}` +
    `@media (hover:none){${r} .sro-group[data-sro-name]::after{display:none}}` +
    '}'
  );
}

function insert(doc, top) {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.setAttribute('data-kova-scoped', '1');
  style.textContent = ribbonPolishCss(top);
  (doc.head || doc.documentElement).appendChild(style);
}

function polishFrame(frame) {
  try {
    const d = frame.contentDocument;
    if (d) insert(d, 'html');
  } catch {
    // another origin
  }
}

/**
 * Applies the polish for a product mounted into `root`; returns a function that stops
 * watching for frames.
 */
export function applyRibbonPolish(product, root) {
  try {
    if (!FRAME_PRODUCTS.has(product)) {
      insert(root.ownerDocument, '.kova-embed');
      return () => {};
    }
    const win = root.ownerDocument.defaultView;
    const seen = new WeakSet();
    const visit = (frame) => {
      polishFrame(frame);
      if (seen.has(frame)) return;
      seen.add(frame);
      frame.addEventListener('load', () => win.setTimeout(() => polishFrame(frame), 0));
    };
    root.querySelectorAll('iframe').forEach(visit);
    const observer = new win.MutationObserver(() => root.querySelectorAll('iframe').forEach(visit));
    observer.observe(root, { childList: true, subtree: true });
    return () => observer.disconnect();
  } catch {
    return () => {};
  }
}
