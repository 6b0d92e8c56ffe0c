// The PDF editor's automation tools over the host interface (api): worker calls, the state the
// page shows, and edits labelled for undo.

const fail = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });
const obj = (properties, required = []) => ({ type: 'object', properties, required });

export const NO_DOC = '열린 PDF 가 없습니다. open() 으로 문서를 먼저 여세요.';
export const SIGNED = '전자서명 문서는 읽기 전용입니다(pdf.command signedCopy 로 편집 사본을 만드세요).';
// Only what the worker carries out.
export const COMMAND_METHODS = [
  'content', 'contentBatch', 'structure', 'annotate', 'deleteAnnotation', 'editAnnotation', 'form', 'createField', 'image', 'import',
  'metadata', 'undo', 'redo', 'unlock', 'encrypt', 'removeEncryption', 'ocrLayer', 'signedCopy',
];
const SIGNED_FREE = new Set(['signedCopy', 'unlock', 'undo', 'redo']);
const LABEL = {
  annotate: '주석 추가', deleteAnnotation: '주석 삭제', editAnnotation: '주석 내용 수정', content: '개체 편집', contentBatch: '개체 편집',
  structure: '페이지 편집', form: '양식 입력', metadata: '문서 정보', import: '문서 병합', encrypt: '암호 설정',
  removeEncryption: '암호 해제', createField: '양식 필드', image: '그림 넣기', ocrLayer: '검색층',
};
const GO_TO_TRIES = 100;
const GO_TO_WAIT_MS = 50;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** {x, y, width, height} (tools) → the worker's {origin, size}. */
export function toRect(r) {
  if (!r || typeof r !== 'object') throw fail('rect 가 필요합니다.', -32602);
  if (r.origin && r.size) return r;
  const v = [r.x, r.y, r.width, r.height].map(Number);
  if (!v.every(Number.isFinite)) throw fail('rect 가 필요합니다.', -32602);
  return { origin: { x: v[0], y: v[1] }, size: { width: v[2], height: v[3] } };
}
const fromRect = (r) => (r ? { x: r.origin.x, y: r.origin.y, width: r.size.width, height: r.size.height } : null);

function base64ToBytes(text) {
  if (typeof text !== 'string') throw fail('bytesBase64 가 필요합니다.', -32602);
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}
function bytesToBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export function makeTools(api) {
  function doc() {
    const info = api.info;
    if (!info) throw fail(NO_DOC, -32000);
    return info;
  }
  function pageArg(v, info, fallback) {
    const page = v === undefined ? fallback : v;
    if (!Number.isInteger(page) || page < 0 || page >= info.pageCount) {
      throw fail(`page 는 0 부터 ${info.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
    }
    return page;
  }
  function fence(info, expected) {
    if (expected !== undefined && expected !== info.revision) {
      throw fail(`문서 revision 이 바뀌었습니다: ${info.revision}`, -32030, { revision: info.revision });
    }
  }

  /** The worker's arguments of a pdf.command: pages from 0, {x, y, width, height} rectangles, base64 bytes. */
  function workerArgs(method, args, info) {
    const a = { ...(args ?? {}) };
    if (a.page !== undefined && a.pageIndex === undefined) {
      a.pageIndex = a.page;
      delete a.page;
    }
    if (a.pageIndex !== undefined) pageArg(a.pageIndex, info);
    if (a.rect !== undefined) a.rect = toRect(a.rect);
    if (a.annotation?.rect !== undefined) a.annotation = { ...a.annotation, rect: toRect(a.annotation.rect) };
    if (Array.isArray(a.annotation?.segmentRects)) a.annotation.segmentRects = a.annotation.segmentRects.map(toRect);
    if (Array.isArray(a.words)) a.words = a.words.map((w) => ({ ...w, rect: toRect(w?.rect) }));
    if (a.bytesBase64 !== undefined) {
      a.bytes = base64ToBytes(a.bytesBase64).buffer;
      delete a.bytesBase64;
    }
    if (['annotate', 'deleteAnnotation', 'editAnnotation', 'form', 'image', 'createField', 'ocrLayer'].includes(method) && a.pageIndex === undefined) {
      throw fail(`page 는 0 부터 ${info.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
    }
    return a;
  }

  return {
    'view.goToPage': {
      description: 'Show a page (index from 0).',
      params: obj({ index: { type: 'integer', minimum: 0 } }, ['index']),
      mutating: false,
      async run(args = {}) {
        const info = doc();
        for (let i = 0; i < GO_TO_TRIES && api.busy; i++) await sleep(GO_TO_WAIT_MS);
        const index = args.index;
        if (!Number.isInteger(index) || index < 0 || index >= info.pageCount) return { ok: false, page: api.page, pageCount: info.pageCount };
        api.goTo(index);
        return { ok: true, page: index, pageCount: info.pageCount };
      },
    },
    'pdf.command': {
      description: 'Run one editing method of the PDF worker (pages from 0; rect {x, y, width, height}; bytes as bytesBase64).',
      params: obj({ method: { type: 'string', enum: COMMAND_METHODS }, args: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['method']),
      mutating: true,
      async run({ method, args, expectedRevision } = {}) {
        const info = doc();
        if (!COMMAND_METHODS.includes(method)) throw fail(`지원하지 않는 method: ${method}`, -32602);
        fence(info, expectedRevision);
        if (info.readOnly && !SIGNED_FREE.has(method)) throw fail(SIGNED, -32040);
        const wargs = workerArgs(method, args, info);
        let next;
        if (method === 'undo' || method === 'redo') {
          next = await api.step(method);
        } else if (method === 'unlock' || method === 'signedCopy') {
          next = await api.call(method, wargs);
          api.apply(next);
        } else {
          const page = wargs.pageIndex ?? wargs.indices?.[0];
          next = await api.edit(method, wargs, LABEL[method] ?? method, page);
        }
        const pages = new Set();
        if (Number.isInteger(wargs.pageIndex)) pages.add(wargs.pageIndex);
        for (const i of Array.isArray(wargs.indices) ? wargs.indices : []) pages.add(i);
        return {
          product: 'pdf',
          revision: next.revision,
          pageCount: next.pageCount,
          dirty: next.dirty,
          method,
          targets: [...pages].filter((p) => p < next.pageCount).map((p) => ({ kind: 'page', page: p, label: `${p + 1}쪽` })),
        };
      },
    },
    'pdf.pageData': {
      description: 'Text objects, annotations, form fields and links of a page (from 0).',
      params: obj({ page: { type: 'integer', minimum: 0 } }),
      mutating: false,
      async run(args = {}) {
        const info = doc();
        const page = pageArg(args.page, info, api.page);
        const d = await api.call('pageData', { pageIndex: page });
        return {
          page,
          objects: d.objects.map((o) => ({ objectIndex: o.objectIndex, type: o.type, text: o.text, fontSize: o.fontSize, rect: fromRect(o.rect) })),
          annotations: d.annotations.map((a) => ({ id: a.id, type: a.type, rect: fromRect(a.rect), contents: a.contents, author: a.author })),
          widgets: d.widgets.map((w) => ({ id: w.id, name: w.name, label: w.label, fieldType: w.fieldType, value: w.value, rect: fromRect(w.rect) })),
          links: d.links.map((l) => ({ uri: l.uri, page: l.page, rect: fromRect(l.rect) })),
        };
      },
    },
    'pdf.search': {
      description: 'Find text in every page.',
      params: obj({ query: { type: 'string', maxLength: 200 }, caseSensitive: { type: 'boolean' }, limit: { type: 'integer', minimum: 1, maximum: 500 } }, ['query']),
      mutating: false,
      async run(args = {}) {
        doc();
        const query = String(args.query ?? '');
        if (query.trim().length > 200) throw fail('검색어는 200자 이하로 입력해 주세요.', -32602);
        const limit = Number.isInteger(args.limit) ? Math.min(500, Math.max(1, args.limit)) : 100;
        // The count is of every hit in the document, not of those the answer carries.
        const { hits, total } = await api.call('search', { keyword: query, caseSensitive: !!args.caseSensitive, withTotal: true });
        const results = hits.slice(0, limit).map((h) => ({ page: h.pageIndex, rects: h.rects.map(fromRect), text: h.text }));
        return { query, count: total, results };
      },
    },
    'view.search': {
      description: 'Mark every hit of a query on the pages and show one (hit from 0; else the next after the one shown); an empty query clears the marks.',
      params: obj({ query: { type: 'string', maxLength: 200 }, hit: { type: 'integer', minimum: 0 } }, ['query']),
      mutating: false,
      async run(args = {}) {
        doc();
        const query = String(args.query ?? '');
        if (query.trim().length > 200) throw fail('검색어는 200자 이하로 입력해 주세요.', -32602);
        const out = await api.showHits(query, { at: Number.isInteger(args.hit) ? args.hit : null });
        return { query: out.q, total: out.hits.length, at: out.at + 1 };
      },
    },
    'pdf.extractText': {
      description: 'The text of the given pages (from 0), or of every page.',
      params: obj({ pages: { type: 'array', items: { type: 'integer', minimum: 0 } } }),
      mutating: false,
      async run(args = {}) {
        const info = doc();
        const pages = Array.isArray(args.pages) ? args.pages.map((p) => pageArg(p, info)) : info.pages.map((p) => p.index);
        const text = await api.call('text', { indices: pages });
        return { pages, text };
      },
    },
    'pdf.recognizePage': {
      description: 'Recognise the text of a page picture (OCR, page from 0): its text, mean confidence and word count; words with boxes in points when asked.',
      params: obj({ page: { type: 'integer', minimum: 0 }, language: { type: 'string', enum: ['kor+eng', 'kor', 'eng'] }, includeWords: { type: 'boolean' } }),
      mutating: false,
      async run(args = {}) {
        const info = doc();
        const page = pageArg(args.page, info, api.page);
        const found = await api.recognizePage(page, args.language);
        const out = { page, text: found.text, confidence: found.confidence, wordCount: found.words.length };
        if (args.includeWords) out.words = found.words.map((w) => ({ text: w.text, confidence: w.confidence, rect: fromRect(w.rect) }));
        return out;
      },
    },
    'pdf.addOcrLayer': {
      description: 'Recognise a page (OCR) and add its words as invisible text, so that the page can be searched and copied.',
      params: obj({ page: { type: 'integer', minimum: 0 }, language: { type: 'string', enum: ['kor+eng', 'kor', 'eng'] }, expectedRevision: { type: 'integer' } }),
      mutating: true,
      async run(args = {}) {
        const info = doc();
        fence(info, args.expectedRevision);
        if (info.readOnly) throw fail(SIGNED, -32040);
        const page = pageArg(args.page, info, api.page);
        return api.addOcrLayer(page, args.language, args.expectedRevision);
      },
    },
    'pdf.redact': {
      description: 'A redacted copy (pages become pictures with the regions painted black): opened in place, or returned as base64.',
      params: obj({ regions: { type: 'array' }, output: { type: 'string', enum: ['open', 'base64'] }, expectedRevision: { type: 'integer' } }, ['regions']),
      mutating: true,
      async run(args = {}) {
        const info = doc();
        fence(info, args.expectedRevision);
        if (info.readOnly) throw fail(SIGNED, -32040);
        if (!Array.isArray(args.regions) || args.regions.length === 0) throw fail('regions 가 비었습니다.', -32602);
        const regions = args.regions.map((r) => ({ pageIndex: pageArg(r?.page, info), rect: toRect(r?.rect) }));
        const bytes = await api.call('secureRedact', { regions });
        const name = `${info.name.replace(/\.pdf$/i, '')}-redacted.pdf`;
        if (args.output === 'base64') return { name, size: bytes.length, base64: bytesToBase64(bytes) };
        await api.openRedacted(bytes, name);
        return { name, size: bytes.length, opened: true };
      },
    },
  };
}
