// CSS scoping: rewrites a style sheet written for a whole page so that it applies inside one
// editor instance only. Pure text functions: the build runs them on every product style sheet,
// the runtime on the styles that products add while they run.

const OPEN = { '(': ')', '[': ']', '{': '}' };

/** Index just past the quoted string that starts at i. */
function skipString(text, i) {
  const quote = text[i];
  for (let j = i + 1; j < text.length; j++) {
    if (text[j] === '\\') j++;
    else if (text[j] === quote) return j + 1;
  }
  return text.length;
}

function skipComment(text, i) {
  const end = text.indexOf('*/', i + 2);
  return end < 0 ? text.length : end + 2;
}

/**
 * Splits text on `sep` where it stands outside strings, comments and brackets. The pieces
 * keep their white space.
 */
export function splitTopLevel(text, sep = ',') {
  const parts = [];
  const stack = [];
  let start = 0;
  for (let i = 0; i < text.length; ) {
    const c = text[i];
    if (c === '"' || c === "'") {
      i = skipString(text, i);
      continue;
    }
    if (c === '/' && text[i + 1] === '*') {
      i = skipComment(text, i);
      continue;
    }
    if (c === '\\') {
      i += 2;
      continue;
    }
    if (OPEN[c]) stack.push(OPEN[c]);
    else if (stack.length && c === stack[stack.length - 1]) stack.pop();
    else if (c === sep && stack.length === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
    i++;
  }
  parts.push(text.slice(start));
  return parts;
}

// html, :root and body where a type selector may stand: at the start or after a combinator,
// an opening parenthesis or a comma, and not the start of a longer name such as "bodyx".
const DOC_NAMES = /(^|[\s>+~(,])(html|:root|body)(?![A-Za-z0-9_-])/g;

/** Replaces html/:root and body in type-selector position. */
export function replaceDocNames(selector, root, body) {
  return selector.replace(DOC_NAMES, (_m, lead, name) => lead + (name === 'body' ? body : root));
}

/** Scopes one selector under `root` (the instance root) with `body` for the page body. */
export function scopeSelector(selector, root, body) {
  const lead = /^\s*/.exec(selector)[0];
  const core = selector.slice(lead.length).trimEnd();
  const trail = selector.slice(lead.length + core.length);
  if (core === '' || core.startsWith(root)) return selector;
  const replaced = replaceDocNames(core, root, body);
  let scoped;
  if (replaced.startsWith(root)) scoped = replaced;
  // An attribute selector first also matched html on a page of its own (a theme attribute),
  // so it is kept for the root itself as well as for what lies inside it.
  else if (replaced.startsWith('[')) scoped = `${root}${replaced},${root} ${replaced}`;
  else scoped = `${root} ${replaced}`;
  return lead + scoped + trail;
}

const FULL_VIEWPORT =
  /^(\s*)((?:min-|max-)?(height|width))(\s*:\s*)100[dsl]?v([hw])(\s*!\s*important)?(\s*)$/i;

/**
 * In a declaration block, a height of the whole viewport becomes the whole instance, and so
 * does a width; anything computed from the viewport (calc, min) stays.
 */
export function scopeDeclarations(block) {
  const decls = splitTopLevel(block, ';');
  let changed = false;
  const out = decls.map((decl) => {
    const m = FULL_VIEWPORT.exec(decl);
    if (!m) return decl;
    const axis = m[3].toLowerCase() === 'height' ? 'h' : 'w';
    if (m[5].toLowerCase() !== axis) return decl;
    changed = true;
    return `${m[1]}${m[2]}${m[4]}100%${m[6] ?? ''}${m[7]}`;
  });
  return changed ? out.join(';') : block;
}

const PX = { px: 1, em: 16, rem: 16 };
const WIDTH_PART = /^\(\s*(max|min)-width\s*:\s*(\d+(?:\.\d+)?|\.\d+)(px|em|rem)\s*\)$/;

/** The width-class name part for a pixel width: 820.5 → "820_5". */
export function widthName(px) {
  return String(Math.round(px * 1000) / 1000).replace('.', '_');
}

/**
 * The class selectors that stand for a media query made only of width conditions, e.g.
 * "(max-width: 51.25em)" → ".kova-mq-max-820", or null for any other query.
 */
export function widthQueryClasses(query) {
  let q = String(query).trim().toLowerCase();
  if (q === '' || q.includes(',')) return null;
  q = q.replace(/^(only screen|screen|only all|all) and /, '');
  let classes = '';
  for (const part of q.split(' and ')) {
    const m = WIDTH_PART.exec(part.trim());
    if (!m) return null;
    classes += `.kova-mq-${m[1]}-${widthName(Number(m[2]) * PX[m[3]])}`;
  }
  return classes;
}

// At-rules whose blocks hold rules; every other at-rule (keyframes, font-face, page …) is
// copied as it is.
const NESTING = new Set(['media', 'supports', 'layer', 'container', 'document', 'starting-style']);

/** End of a prelude: index of the first top-level "{", ";" or "}" (or the text length). */
function preludeEnd(text, i) {
  let depth = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '"' || c === "'") i = skipString(text, i);
    else if (c === '/' && text[i + 1] === '*') i = skipComment(text, i);
    else if (c === '\\') i += 2;
    else {
      if (c === '(' || c === '[') depth++;
      else if ((c === ')' || c === ']') && depth > 0) depth--;
      else if (depth === 0 && (c === '{' || c === ';' || c === '}')) return i;
      i++;
    }
  }
  return text.length;
}

/** Index of the "}" that closes the block opened at `open`, or the text length. */
function blockEnd(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; ) {
    const c = text[i];
    if (c === '"' || c === "'") i = skipString(text, i);
    else if (c === '/' && text[i + 1] === '*') i = skipComment(text, i);
    else if (c === '\\') i += 2;
    else {
      if (c === '{') depth++;
      else if (c === '}' && --depth === 0) return i;
      i++;
    }
  }
  return text.length;
}

/**
 * Scopes a whole style sheet under `.scopeClass` (plus `rootExtra`), with `.bodyClass` standing
 * in for the page body. Roots are wrapped in :where() so that no rule changes specificity.
 */
export function scopeCss(css, scopeClass, bodyClass = 'kova-embed-body', rootExtra = '') {
  const text = String(css);
  const root = `:where(.${scopeClass}${rootExtra})`;
  const body = `:where(.${bodyClass})`;
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (/\s/.test(c) || c === '}') {
      out += c;
      i++;
      continue;
    }
    if (c === '/' && text[i + 1] === '*') {
      const end = skipComment(text, i);
      out += text.slice(i, end);
      i = end;
      continue;
    }
    const end = preludeEnd(text, i);
    const prelude = text.slice(i, end);
    if (end >= text.length || text[end] !== '{') {
      // A statement at-rule keeps its ";"; a prelude cut off by "}" or the end stays as it is.
      out += text[end] === ';' ? prelude + ';' : prelude;
      i = text[end] === ';' ? end + 1 : end;
      continue;
    }
    const close = blockEnd(text, end);
    const inner = text.slice(end + 1, close);
    const tail = close < text.length ? '}' : '';
    i = close + 1;
    const at = /^@([-\w]+)/.exec(prelude);
    if (at) {
      const name = at[1].toLowerCase().replace(/^-[a-z]+-/, '');
      if (name === 'media') {
        const classes = widthQueryClasses(prelude.slice(at[0].length));
        if (classes) {
          out += `@media all{${scopeCss(inner, scopeClass, bodyClass, rootExtra + classes)}}`;
          continue;
        }
      }
      if (NESTING.has(name)) {
        out += `${prelude}{${scopeCss(inner, scopeClass, bodyClass, rootExtra)}${tail}`;
      } else {
        out += `${prelude}{${inner}${tail}`;
      }
      continue;
    }
    const selectors = splitTopLevel(prelude).map((s) => scopeSelector(s, root, body));
    out += `${selectors.join(',')}{${scopeDeclarations(inner)}${tail}`;
  }
  return out;
}

/** The width classes ("max-820", "min-701") that occur in scoped CSS, in order of appearance. */
export function widthBreakpoints(scopedCss) {
  const found = [];
  for (const m of String(scopedCss).matchAll(/kova-mq-(max|min)-(\d+(?:_\d+)?)/g)) {
    const name = `${m[1]}-${m[2]}`;
    if (!found.includes(name)) found.push(name);
  }
  return found;
}

/**
 * A selector for querying inside an instance: html/:root and body become the instance root and
 * body selectors, in every part of a selector list.
 */
export function scopeQuery(selector, rootSelector, bodySelector) {
  return splitTopLevel(String(selector))
    .map((s) => replaceDocNames(s, rootSelector, bodySelector))
    .join(',');
}
