// Host styling of one instance: the host's own CSS, hidden parts, the headerless chrome and the
// viewer chrome. Each is one style element in the instance head, already scoped.
import { scopeCss, splitTopLevel, widthBreakpoints } from '../css.js';

const selectorsOf = (v) =>
  (Array.isArray(v) ? v : typeof v === 'string' ? splitTopLevel(v) : [])
    .map((s) => String(s).trim())
    .filter(Boolean);

function addStyle(doc, head, css, chrome) {
  const style = doc.createElement('style');
  // Marked before insertion, so the run-time scoper leaves it alone.
  style.setAttribute('data-kova-scoped', '1');
  if (chrome) style.setAttribute('data-kova-chrome', chrome);
  style.textContent = css;
  head.appendChild(style);
  return style;
}

/** One rule hiding every selector under each of the given scopes. */
export function hidingRule(selectors, scopes) {
  const list = [];
  for (const s of selectors) for (const scope of scopes) list.push(`${scope} ${s}`);
  return list.length ? `${list.join(',')}{display:none!important}` : '';
}

/** The viewer-chrome rule: command areas hidden while the root is in a viewer state. */
export function viewerChromeRule(selectors, rootSelector) {
  const state = `:where(${rootSelector}[data-kova-interaction="viewer"],${rootSelector}[data-kova-view="viewer"])`;
  return hidingRule(selectors, [state, `${state}>:where(.kova-embed-body)`]);
}

/**
 * ctx: { doc, root, head, options, id, scopeClass, rootSelector, bodySelector, widths, frames }
 */
export function applyHostStyles(ctx) {
  const { doc, root, head, options, rootSelector, bodySelector } = ctx;
  const ui = options.ui ?? {};

  const commands = selectorsOf(options.chromeCommands);
  if (commands.length) addStyle(doc, head, viewerChromeRule(commands, rootSelector), 'interaction-lock');

  if (typeof ui.css === 'string' && ui.css.trim() !== '') {
    const own = `[data-kova-embed="${ctx.id}"]`;
    const scoped = scopeCss(ui.css, ctx.scopeClass, 'kova-embed-body', own);
    addStyle(doc, head, scoped, 'host-css');
    ctx.widths.add(widthBreakpoints(scoped));
    ctx.frames.addHook((d) => {
      if (d.head?.querySelector(':scope>style[data-kova-host-css]')) return;
      const style = d.createElement('style');
      style.setAttribute('data-kova-host-css', '');
      style.textContent = ui.css;
      (d.head || d.documentElement).appendChild(style);
    });
  }

  const hide = selectorsOf(ui.hide);
  if (hide.length) addStyle(doc, head, hidingRule(hide, [`:where(${rootSelector})`, `:where(${bodySelector})`]));

  const chrome = typeof ui.chrome === 'string' && ui.chrome ? ui.chrome : 'full';
  if (chrome !== 'full') root.setAttribute('data-kova-chrome', chrome);
  if (chrome === 'headerless') {
    const header = selectorsOf(options.chromeHeader);
    if (header.length) addStyle(doc, head, hidingRule(header, [`:where(${rootSelector})`]), 'headerless');
  }
}
