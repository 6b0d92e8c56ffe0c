// XML for the format adapters: the platform parser with document type declarations refused
// (no entity expansion, no external subsets), and OpenDocument helpers.
import { decode } from './text.js';

export const NS = Object.freeze({
  office: 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
  text: 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
  table: 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
  draw: 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
  svg: 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
  xlink: 'http://www.w3.org/1999/xlink',
});

/** Parses XML bytes or text into a document. */
export function xml(input) {
  const text = typeof input === 'string' ? input : decode(input);
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) throw new Error('DTD/ENTITY is not supported');
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error('Malformed XML');
  return doc;
}

/** Descendant elements of `node` with the namespace and local name, in document order. */
export function all(node, ns, local) {
  return node ? [...node.getElementsByTagNameNS(ns, local)] : [];
}

/** An attribute by namespace and local name, or null. */
export function attr(node, ns, local) {
  return node?.hasAttributeNS(ns, local) ? node.getAttributeNS(ns, local) : null;
}

const MAX_DEPTH = 128;

/** The text of an OpenDocument text element: spaces, tabs and line breaks; annotations skipped. */
export function odfText(node) {
  let out = '';
  const walk = (n, depth) => {
    if (depth > MAX_DEPTH) throw new Error('ODF text nesting exceeds bounds');
    for (let c = n.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3 || c.nodeType === 4) {
        out += c.nodeValue;
        continue;
      }
      if (c.nodeType !== 1) continue;
      if (c.namespaceURI === NS.office && (c.localName === 'annotation' || c.localName === 'annotation-end')) continue;
      if (c.namespaceURI === NS.text) {
        if (c.localName === 's') {
          const raw = attr(c, NS.text, 'c');
          const count = raw === null ? 1 : Number(raw);
          if (!Number.isInteger(count) || count < 1 || count > 10_000 || !/^\d+$/.test(raw ?? '1')) throw new Error('ODF space count exceeds bounds');
          out += ' '.repeat(count);
          continue;
        }
        if (c.localName === 'tab') {
          out += '\t';
          continue;
        }
        if (c.localName === 'line-break') {
          out += '\n';
          continue;
        }
      }
      walk(c, depth + 1);
    }
  };
  walk(node, 1);
  return out;
}
