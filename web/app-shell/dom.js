// Small DOM helpers of the app shell. Texts always go in as text, never as markup; only the
// shell's own constant icons are parsed.

/**
 * Makes an element. attrs: plain attributes, plus `t` (a Korean phrase shown translated and kept
 * in data-ah-t) and `label` (a translated accessible name kept in data-ah-label).
 */
export function make(ctx, tag, attrs = {}, children = []) {
  const el = ctx.doc.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (value == null || value === false) continue;
    if (name === 't') {
      el.setAttribute('data-ah-t', value);
      el.textContent = ctx.t(value);
    } else if (name === 'label') {
      el.setAttribute('data-ah-label', value);
      el.setAttribute('aria-label', ctx.t(value));
      el.title = ctx.t(value);
    } else if (name === 'text') {
      el.textContent = String(value);
    } else {
      el.setAttribute(name, value === true ? '' : String(value));
    }
  }
  for (const child of children) if (child != null) el.append(child);
  return el;
}

/** An element holding one of the shell's constant SVG icons. */
export function icon(ctx, svg, className = 'ah-ico') {
  const span = ctx.doc.createElement('span');
  span.className = className;
  span.setAttribute('aria-hidden', 'true');
  span.innerHTML = svg;
  return span;
}

/** A product mark from the brand kit (empty without it). */
export function mark(ctx, product, size, variant) {
  const span = ctx.doc.createElement('span');
  span.className = 'ah-mark';
  span.setAttribute('aria-hidden', 'true');
  const brand = ctx.win.KovaBrand;
  if (brand && typeof brand.svg === 'function') {
    try {
      span.innerHTML = brand.svg(product, { size, variant });
    } catch {
      // no mark for this product
    }
  }
  return span;
}

/** Re-translates every data-ah-t and data-ah-label element under root. */
export function retranslate(ctx, root) {
  for (const el of root.querySelectorAll('[data-ah-t]')) el.textContent = ctx.t(el.getAttribute('data-ah-t'));
  for (const el of root.querySelectorAll('[data-ah-label]')) {
    const name = ctx.t(el.getAttribute('data-ah-label'));
    el.setAttribute('aria-label', name);
    if (el.hasAttribute('title')) el.title = name;
  }
}

/** Runs fn once the document has been parsed (at once when it already is). */
export function whenParsed(doc, fn) {
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', fn, { once: true });
  else fn();
}
