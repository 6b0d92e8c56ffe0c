// The exporters' view of a document: the preview's parser output turned into plain blocks and
// runs, so that DOCX and PPTX are written from the same reading as what the user sees.
import { DIAGRAM_LANGS, parseDocument, slugger } from '../studio/markdown.js';

/** The front matter data with the switches in force. */
export function metaOf(text, flags) {
  return parseDocument(text, flags).meta;
}

function inlines(children = []) {
  const out = [];
  const marks = { bold: 0, italic: 0, strike: 0 };
  let link = null;
  for (const c of children) {
    const base = { bold: marks.bold > 0, italic: marks.italic > 0, strike: marks.strike > 0, link };
    switch (c.type) {
      case 'text':
        if (c.content) out.push({ type: 'text', text: c.content, ...base });
        break;
      case 'code_inline':
        out.push({ type: 'text', text: c.content, ...base, code: true });
        break;
      case 'strong_open': marks.bold++; break;
      case 'strong_close': marks.bold--; break;
      case 'em_open': marks.italic++; break;
      case 'em_close': marks.italic--; break;
      case 's_open': marks.strike++; break;
      case 's_close': marks.strike--; break;
      case 'link_open': link = c.attrGet('href'); break;
      case 'link_close': link = null; break;
      case 'softbreak': out.push({ type: 'text', text: ' ', ...base }); break;
      case 'hardbreak': out.push({ type: 'break' }); break;
      case 'math_inline': out.push({ type: 'math', tex: c.content }); break;
      case 'image': out.push({ type: 'image', src: c.attrGet('src'), alt: c.content || c.children?.map((x) => x.content).join('') || '' }); break;
      case 'html_inline':
        if (c.meta && 'task' in c.meta) out.push({ type: 'task', checked: c.meta.task });
        break;
      default:
        break;
    }
  }
  return out;
}

/** Blocks of a token range [from, to). */
function blocks(tokens, from, to, slug) {
  const out = [];
  let i = from;
  const closeOf = (k) => {
    let depth = 0;
    for (let j = k; j < to; j++) {
      depth += tokens[j].nesting;
      if (depth === 0) return j;
    }
    return to - 1;
  };
  while (i < to) {
    const t = tokens[i];
    const end = t.nesting === 1 ? closeOf(i) : i;
    switch (t.type) {
      case 'heading_open': {
        const runs = inlines(tokens[i + 1].children);
        out.push({ type: 'heading', level: Number(t.tag.slice(1)), inlines: runs, id: t.attrGet('id') ?? slug(runs.map((r) => r.text ?? '').join('')) });
        break;
      }
      case 'paragraph_open':
        out.push({ type: 'paragraph', inlines: inlines(tokens[i + 1].children) });
        break;
      case 'bullet_list_open':
      case 'ordered_list_open': {
        const items = [];
        let j = i + 1;
        while (j < end) {
          const close = closeOf(j);
          items.push({ blocks: blocks(tokens, j + 1, close, slug), task: tokens[j].meta?.task ?? null });
          j = close + 1;
        }
        out.push({ type: 'list', ordered: t.type === 'ordered_list_open', start: Number(t.attrGet('start') ?? 1), items });
        break;
      }
      case 'blockquote_open':
        out.push({ type: 'quote', blocks: blocks(tokens, i + 1, end, slug) });
        break;
      case 'admonition_open':
        out.push({ type: 'admonition', kind: t.info, title: t.meta?.title ?? '', blocks: blocks(tokens, i + 1, end, slug) });
        break;
      case 'fence':
      case 'code_block': {
        const lang = t.info.trim().split(/\s+/)[0].toLowerCase();
        if (DIAGRAM_LANGS[lang]) out.push({ type: 'diagram', kind: DIAGRAM_LANGS[lang], source: t.content, lang });
        else out.push({ type: 'code', lang, text: t.content.replace(/\n$/, '') });
        break;
      }
      case 'math_block':
        out.push({ type: 'math', tex: t.content });
        break;
      case 'table_open': {
        const head = [];
        const rows = [];
        let row = null;
        let inHead = false;
        for (let j = i + 1; j < end; j++) {
          const c = tokens[j];
          if (c.type === 'thead_open') inHead = true;
          else if (c.type === 'thead_close') inHead = false;
          else if (c.type === 'tr_open') row = [];
          else if (c.type === 'tr_close') (inHead ? head : rows).push(row);
          else if (c.type === 'inline') row.push(inlines(c.children));
        }
        out.push({ type: 'table', head: head[0] ?? [], rows });
        break;
      }
      case 'hr':
        out.push({ type: 'hr' });
        break;
      case 'toc':
        out.push({ type: 'toc' });
        break;
      case 'html_block':
        out.push({ type: 'html', text: t.content });
        break;
      default:
        break;
    }
    i = end + 1;
  }
  return out;
}

/** { blocks, meta, flags } of a Markdown text under the switches. */
export function documentBlocks(text, baseFlags) {
  const { tokens, meta, flags } = parseDocument(text, baseFlags);
  return { blocks: blocks(tokens, 0, tokens.length, slugger()), meta, flags };
}

/** Plain text of runs. */
export const plain = (runs) => runs.map((r) => (r.type === 'text' ? r.text : r.type === 'math' ? r.tex : r.type === 'image' ? r.alt : '')).join('');
