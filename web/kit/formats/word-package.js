// Word package variants: which one a package is (docx, dotx, docm, dotm), and turning the
// editor's saved DOCX back into the source's variant with the source's macros carried over
// (never run). Signed sources are refused: rewriting them would break the signature.
import { readZip } from '../zip/read.js';
import { zip } from './package.js';
import { xml } from './xml.js';

export const WORD_FORMATS = Object.freeze({
  docx: Object.freeze({ main: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' }),
  dotx: Object.freeze({ main: 'application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.template' }),
  docm: Object.freeze({ main: 'application/vnd.ms-word.document.macroEnabled.main+xml', mime: 'application/vnd.ms-word.document.macroEnabled.12' }),
  dotm: Object.freeze({ main: 'application/vnd.ms-word.template.macroEnabledTemplate.main+xml', mime: 'application/vnd.ms-word.template.macroEnabled.12' }),
});

const MACRO_TYPES = new Set([
  'application/vnd.ms-office.vbaProject',
  'application/vnd.ms-word.vbaData+xml',
  'application/vnd.ms-word.keyMapCustomizations+xml',
  'application/vnd.ms-word.attachedToolbars',
]);
const CT_NS = 'http://schemas.openxmlformats.org/package/2006/content-types';
const REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

const formatOfType = (type) => Object.keys(WORD_FORMATS).find((f) => WORD_FORMATS[f].main === type) ?? null;

/** Content types of a package: part name (without "/") → type, from overrides then defaults. */
function typesOf(doc, names) {
  const overrides = new Map();
  const defaults = new Map();
  for (const el of doc.getElementsByTagNameNS(CT_NS, 'Override')) overrides.set(el.getAttribute('PartName').replace(/^\//, ''), el.getAttribute('ContentType'));
  for (const el of doc.getElementsByTagNameNS(CT_NS, 'Default')) defaults.set(el.getAttribute('Extension').toLowerCase(), el.getAttribute('ContentType'));
  const typeOf = (name) => overrides.get(name) ?? defaults.get(name.slice(name.lastIndexOf('.') + 1).toLowerCase()) ?? null;
  return { overrides, typeOf, names };
}

function mainPart(types) {
  for (const [name, type] of types.overrides) {
    const format = formatOfType(type);
    if (format) return { format, main: name };
  }
  const format = formatOfType(types.typeOf('word/document.xml'));
  return format ? { format, main: 'word/document.xml' } : null;
}

/** {format, main, mime} of a Word package, from its content types alone. */
export async function wordPackageInfo(bytes) {
  const parts = await readZip(bytes, { only: (n) => n === '[Content_Types].xml' });
  if (!parts.has('[Content_Types].xml')) throw new Error('Unsupported Word package type');
  const found = mainPart(typesOf(xml(parts.get('[Content_Types].xml'))));
  if (!found) throw new Error('Unsupported Word package type');
  return { ...found, mime: WORD_FORMATS[found.format].mime };
}

// "word/_rels/document.xml.rels" → "word/document.xml"; "_rels/.rels" → "" (the package).
function relsSource(relsName) {
  const m = /^(.*?)_rels\/([^/]*)\.rels$/.exec(relsName);
  return m ? { dir: m[1], source: m[1] + m[2] } : null;
}

function resolve(dir, target) {
  const segments = (target.startsWith('/') ? target.slice(1) : dir + target).split('/');
  const out = [];
  for (const s of segments) {
    if (s === '..') {
      if (out.length === 0) throw new Error('Relationship path escape');
      out.pop();
    } else if (s !== '.' && s !== '') out.push(s);
  }
  return out.join('/');
}

const relsPartOf = (name) => {
  const slash = name.lastIndexOf('/');
  return `${name.slice(0, slash + 1)}_rels/${name.slice(slash + 1)}.rels`;
};

const serialize = (doc) => HEAD + new XMLSerializer().serializeToString(doc.documentElement);

/** The saved DOCX as the source's variant: {bytes, format, mime}. */
export async function restoreWordPackage(saved, original, targetFormat) {
  if (!Object.hasOwn(WORD_FORMATS, targetFormat)) throw new Error('Unsupported Word format');
  const out = await readZip(saved);
  const source = await readZip(original);
  if ([...source.keys()].some((n) => n.startsWith('_xmlsignatures/'))) {
    throw new Error('Signed Word variants require original-byte export; preserving rewrite refused');
  }
  const ctDoc = xml(out.get('[Content_Types].xml') ?? '');
  const types = typesOf(ctDoc);
  const setOverride = (name, type) => {
    const part = `/${name}`;
    let el = [...ctDoc.getElementsByTagNameNS(CT_NS, 'Override')].find((e) => e.getAttribute('PartName') === part);
    if (!el) {
      el = ctDoc.createElementNS(CT_NS, 'Override');
      el.setAttribute('PartName', part);
      ctDoc.documentElement.appendChild(el);
    }
    el.setAttribute('ContentType', type);
  };

  if (targetFormat === 'docm' || targetFormat === 'dotm') {
    const sourceTypes = typesOf(xml(source.get('[Content_Types].xml') ?? ''));
    const copied = new Set();
    for (const [name, bytes] of source) {
      const type = sourceTypes.typeOf(name);
      if (!MACRO_TYPES.has(type) && !name.endsWith('vbaProject.bin')) continue;
      out.set(name, bytes);
      setOverride(name, type ?? 'application/vnd.ms-office.vbaProject');
      copied.add(name);
    }
    // Each copied part keeps its own relationships; other parts gain the relationships that
    // point at copied parts.
    for (const name of copied) {
      const rels = relsPartOf(name);
      if (source.has(rels)) out.set(rels, source.get(rels));
    }
    const ownRels = new Set([...copied].map(relsPartOf));
    for (const [relsName, bytes] of source) {
      const where = relsSource(relsName);
      if (!where || ownRels.has(relsName)) continue;
      const add = [...xml(bytes).getElementsByTagNameNS(REL_NS, 'Relationship')].filter(
        (r) => r.getAttribute('TargetMode') !== 'External' && copied.has(resolve(where.dir, r.getAttribute('Target') ?? '')),
      );
      if (add.length === 0) continue;
      const target = out.has(relsName) ? xml(out.get(relsName)) : xml(`<Relationships xmlns="${REL_NS}"/>`);
      const existing = [...target.getElementsByTagNameNS(REL_NS, 'Relationship')];
      for (const rel of add) {
        const id = rel.getAttribute('Id');
        const same = existing.find((e) => e.getAttribute('Id') === id);
        if (same) {
          if (same.getAttribute('Target') !== rel.getAttribute('Target') || same.getAttribute('Type') !== rel.getAttribute('Type')) {
            throw new Error('Macro relationship ID collision');
          }
          continue;
        }
        const el = target.createElementNS(REL_NS, 'Relationship');
        for (const a of ['Id', 'Type', 'Target']) el.setAttribute(a, rel.getAttribute(a));
        target.documentElement.appendChild(el);
      }
      out.set(relsName, serialize(target));
    }
  }
  const main = mainPart(types)?.main ?? 'word/document.xml';
  setOverride(main, WORD_FORMATS[targetFormat].main);
  out.set('[Content_Types].xml', serialize(ctDoc));
  return { bytes: zip(out), format: targetFormat, mime: WORD_FORMATS[targetFormat].mime };
}
