// What the studio reads of a text without parsing it (the switches, the headings for the outline,
// the extended syntaxes in use): apart from the parser, so that the source editor starts without it.

/**
 * The deepest nesting of quotes and list items either parser builds. Past it a line's remaining
 * markers are text to the source editor and left out of the preview (with a note): a line of 100,000
 * ">" or "- " otherwise nests that many blocks and freezes the page. Well below the preview parser's
 * own nesting limit, past which it would drop the rest of the document without a word.
 */
export const MAX_NESTING_DEPTH = 50;

/** The extended syntaxes and their presets. "rec" is what a new user gets. */
export const SYNTAXES = Object.freeze(['math', 'mermaid', 'graphviz', 'abc', 'admonition', 'tasks', 'frontMatter', 'toc', 'slides', 'breaks']);
const PRESETS = {
  rec: { math: true, mermaid: true, graphviz: true, abc: true, admonition: true, tasks: true, frontMatter: true, toc: true, slides: false, breaks: false },
  commonmark: Object.fromEntries(SYNTAXES.map((k) => [k, false])),
  all: Object.fromEntries(SYNTAXES.map((k) => [k, true])),
};
/** The switches in force for a preset with the user's own changes (ext: {name: bool} or null). */
export function flagsFor(preset = 'rec', ext = null) {
  const base = { ...(PRESETS[preset] ?? PRESETS.rec) };
  for (const [k, v] of Object.entries(ext ?? {})) if (SYNTAXES.includes(k)) base[k] = !!v;
  return base;
}

/** The extended syntaxes a text uses (for the info record). */
export function extensionsUsed(text) {
  const used = [];
  if (/\$\$[\s\S]+?\$\$|(^|[^\\$])\$[^\s$][^$\n]*\$/.test(text)) used.push('math');
  if (/^```\s*mermaid\b/m.test(text)) used.push('mermaid');
  if (/^```\s*(dot|graphviz)\b/m.test(text)) used.push('graphviz');
  if (/^```\s*abc\b/m.test(text)) used.push('abc');
  if (/^:::\s*(note|tip|important|warning|caution|info|danger)\b/im.test(text)) used.push('admonition');
  if (/^\s*[-*+]\s+\[[ xX]\]\s/m.test(text)) used.push('tasks');
  if (/^---[ \t]*\n[\s\S]*?\n---/.test(text)) used.push('frontMatter');
  if (/^\s*\[(\[toc\]|TOC)\]\s*$/im.test(text)) used.push('toc');
  return used;
}

/** The headings of the text as {level, text, line (from 1)}, code fences skipped. */
export function headingsOf(text) {
  const out = [];
  let fence = null;
  // Only lines that start (after up to three spaces) with #, ` or ~ can be headings or fences:
  // the rest of a long text is skipped without being split into lines.
  const candidate = /(?:^|\n)[^\S\n]{0,3}[#`~]/g;
  let line = 1; // number of the line that starts at `at`
  let at = 0;
  for (let m = candidate.exec(text); m; m = candidate.exec(text)) {
    const start = m.index === 0 && text[0] !== '\n' ? 0 : m.index + 1;
    for (let nl = text.indexOf('\n', at); nl >= 0 && nl < start; nl = text.indexOf('\n', nl + 1)) line++;
    at = start;
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    const row = text.slice(start, end);
    candidate.lastIndex = end;
    const f = /^\s{0,3}(`{3,}|~{3,})/.exec(row);
    if (f) {
      if (!fence) fence = f[1][0];
      else if (f[1][0] === fence) fence = null;
      continue;
    }
    if (fence) continue;
    const h = /^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$/.exec(row);
    if (h) out.push({ level: h[1].length, text: h[2], line });
  }
  return out;
}
