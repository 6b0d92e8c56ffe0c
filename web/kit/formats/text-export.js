// The word processor's text exports: plain text, minimal HTML and RTF with basic marks.
import { modelParagraphs } from './model.js';

const htmlEscape = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const joined = (runs) => runs.map((r) => r.text).join('');

function htmlRun(run) {
  let t = htmlEscape(run.text).replace(/\n/g, '<br>');
  const m = run.marks ?? {};
  if (m.strike || m.strikethrough) t = `<s>${t}</s>`;
  if (m.underline) t = `<u>${t}</u>`;
  if (m.italic) t = `<i>${t}</i>`;
  if (m.bold) t = `<b>${t}</b>`;
  return t;
}

function rtfText(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    const code = text.charCodeAt(i);
    if (c === '\\' || c === '{' || c === '}') out += `\\${c}`;
    else if (c === '\n') out += '\\line ';
    else if (c === '\t') out += '\\tab ';
    // The fallback as a hex escape: some readers (pandoc) take a literal "?" for a delimiter.
    else if (code > 127) out += `\\u${code > 32_767 ? code - 65_536 : code}\\'3f`;
    else if (code >= 32 && code !== 127) out += c;
  }
  return out;
}

function rtfRun(run) {
  const m = run.marks ?? {};
  const words = `${m.bold ? '\\b' : ''}${m.italic ? '\\i' : ''}${m.underline ? '\\ul' : ''}${m.strike || m.strikethrough ? '\\strike' : ''}`;
  return `{${words}${words ? ' ' : ''}${rtfText(run.text)}}`;
}

/** The model as a Blob of the format: txt, html, htm or rtf. */
/** The model's text: its paragraphs joined by LF. */
export function plainText(model) {
  return modelParagraphs(model?.blocks ?? []).map(joined).join('\n');
}

export function textExport(model, format) {
  const paragraphs = modelParagraphs(model?.blocks ?? []);
  switch (format) {
    case 'txt':
      return new Blob([plainText(model)], { type: 'text/plain;charset=utf-8' });
    case 'html':
    case 'htm': {
      const body = paragraphs.map((runs) => `<p>${runs.map(htmlRun).join('')}</p>`).join('\n');
      const doc = `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Document</title></head><body>\n${body}\n</body></html>\n`;
      return new Blob([doc], { type: 'text/html;charset=utf-8' });
    }
    case 'rtf': {
      const body = paragraphs.map((runs) => runs.map(rtfRun).join('')).join('\\par\n');
      return new Blob([`{\\rtf1\\ansi\\uc1 ${body}}`], { type: 'application/rtf' });
    }
    default:
      throw new Error('Unsupported text export format');
  }
}
