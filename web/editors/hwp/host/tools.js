// The HWP editor's automation tools over the active studio. Mutating tools fill the document
// fences they were not given from a fresh document state, so that an edit never lands on a
// document other than the one the caller read.
import { isObject } from '../protocol/records.js';

const INVALID = -32602;
const bad = (message) => Object.assign(new Error(message), { code: INVALID });
const int = (minimum, maximum) => ({ type: 'integer', minimum, ...(maximum !== undefined ? { maximum } : {}) });
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });
const HEX = { type: 'string', pattern: '^[0-9a-f]{64}$' };
const TEXT = { type: 'string', maxLength: 4000 };
const FENCES = { expectedDocumentEpoch: int(1), expectedChangeSeq: int(0), expectedDocumentSha256: HEX };
const POSITION = obj({ section: int(0), paragraph: int(0) }, ['section', 'paragraph']);
const CONTROL = /[\u0000-\u001f\u007f]/;
const num = (minimum, maximum) => ({ type: 'number', minimum, maximum });
const BOOL = { type: 'boolean' };
const COLOR = { type: 'string', pattern: '^#[0-9a-fA-F]{6}$' };
const CLEAN = '^[^\\u0000-\\u001F\\u007F]*$';
const SAFE_TEXT = { type: 'string', maxLength: 4000, pattern: CLEAN };
const CHAR_FORMAT = obj({
  fontFamily: { type: 'string', maxLength: 256 },
  fontSizePt: num(1, 200),
  bold: BOOL,
  italic: BOOL,
  underline: BOOL,
  strikethrough: BOOL,
  textColor: COLOR,
});
const PARA_FORMAT = obj({
  alignment: { type: 'string', enum: ['justify', 'left', 'right', 'center', 'distribute', 'split'] },
  lineSpacingPercent: num(0, 1000),
  leftPt: num(0, 500),
  rightPt: num(0, 500),
  indentPt: num(-500, 500),
  beforePt: num(0, 500),
  afterPt: num(0, 500),
  keepWithNext: BOOL,
  keepLines: BOOL,
  pageBreakBefore: BOOL,
  koreanBreakUnit: int(0, 1),
});
const MM = num(0, 1000);
const PAGE_FIELDS = {
  widthMm: num(20, 1000),
  heightMm: num(20, 1000),
  leftMm: MM,
  rightMm: MM,
  topMm: MM,
  bottomMm: MM,
  headerMm: MM,
  footerMm: MM,
  gutterMm: MM,
  landscape: BOOL,
};
const sides = (item) => ({ ...obj({ left: item, right: item, top: item, bottom: item }), minProperties: 1 });
const PADDING = sides(num(0, 50));
const BORDER = obj({ type: int(0, 3), width: num(0, 6), color: COLOR });
const CELL_PROPERTIES = {
  ...obj({
    fillType: { type: 'string', enum: ['none', 'solid'] },
    fillColor: COLOR,
    verticalAlign: { type: 'string', enum: ['top', 'center', 'bottom'] },
    paddingMm: PADDING,
    borders: sides(BORDER),
    diagonal: obj({ type: int(0, 3), width: num(0, 6), color: COLOR, slash: BOOL, backSlash: BOOL }),
  }),
  minProperties: 1,
};
const TABLE_PROPERTIES = {
  ...obj({ paddingMm: PADDING, cellSpacingMm: num(0, 20), repeatHeader: BOOL, pageBreak: { type: 'string', enum: ['none', 'cell'] } }),
  minProperties: 1,
};
const CELLS = { type: 'array', maxItems: 100, items: { type: 'array', maxItems: 40, items: SAFE_TEXT } };
const WIDTHS = { type: 'array', maxItems: 40, items: num(1, 1000) };
const HEIGHTS = { type: 'array', maxItems: 100, items: num(1, 1000) };
const IMAGE_FIELDS = { imageBase64: { type: 'string', maxLength: 3_145_728 }, widthMm: num(1, 1000), heightMm: num(1, 1000), description: { type: 'string', maxLength: 1000 } };
const ROW = int(0, 99);
const COLUMN = int(0, 39);
const EDIT_REQUIRED = {
  set_page_layout: ['page'],
  replace_paragraph: ['target', 'expectedText', 'text'],
  set_cell_text: ['target', 'expectedText', 'text'],
  insert_cell_paragraphs: ['target', 'expectedText', 'paragraphs'],
  format_text: ['target', 'expectedText', 'format'],
  format_cell_text: ['target', 'expectedText', 'format'],
  format_paragraph: ['target', 'expectedText', 'format'],
  format_cell_paragraph: ['target', 'expectedText', 'format'],
  insert_table: ['target', 'expectedText', 'rows', 'columns'],
  insert_image: ['target', 'expectedText', 'imageBase64', 'widthMm', 'heightMm'],
  merge_cells: ['target', 'expectedTableSha256', 'startRow', 'startColumn', 'endRow', 'endColumn'],
  split_cell: ['target', 'expectedTableSha256', 'row', 'column'],
  set_cell_properties: ['target', 'expectedTableSha256', 'cellProperties'],
  set_table_properties: ['target', 'expectedTableSha256', 'tableProperties'],
  resize_table_tracks: ['target', 'expectedTableSha256'],
};

// i18n-skip-begin: tool descriptions are read by automation, not shown
const DESCRIPTIONS = {
  'hwp.readStructure':
    '현재 본문 문단·첫 글자 서식·문단 서식·쪽 설정·같은 쪽의 표/그림 좌표를 읽는다. section/offset/limit로 이어 읽기. characterFormat은 첫 글자만 나타내므로 혼합 서식 전체로 추정하지 않는다.',
  'hwp.readTable':
    '실제 표 좌표 target:{section,paragraph,control}를 사용해 셀·셀 문단·원문·서식·셀 고유 properties와 전체 표 tablePreimageSha256을 읽는다. 병합/분할/셀 디자인/트랙 크기 변경에는 방금 읽은 tablePreimageSha256을 expectedTableSha256으로 전달한다. SHA는 페이지 단위가 아닌 전체 표의 격자·내용·서식을 포함한다. cell은 실제 셀 인덱스이며 병합 셀의 row/col/rowSpan/colSpan도 반환. 병합 후 다시 읽어 바뀐 셀 인덱스를 사용한다. offset/limit으로 이어 읽기.',
  'hwp.edit':
    'HWPX 전문 편집. 본문/셀 텍스트·서식, 페이지·표·그림 삽입과 merge_cells, split_cell, set_cell_properties, set_table_properties, resize_table_tracks. 표 구조/디자인 변경은 readTable의 전체 tablePreimageSha256을 expectedTableSha256으로 전달한다. 셀 병합은 포함되는 모든 셀의 문단을 순서대로 보존하며 셀 인덱스가 바뀌므로 다시 읽는다. 크기는 mm, 글자는 pt. 한 호출=한 실행 취소 단위. 필드/중첩 컨트롤 셀의 병합/분할은 보호한다. 저장본을 다시 검수해야 한다.',
  'hwp.insertParagraphs':
    '기존 문단 뒤에 본문 문단들을 한 실행 취소 단위로 삽입. after:{section,paragraph}, paragraphs:string[]. 문서 설정·필드가 든 기존 문단은 그대로 보존한다. 현재 문서 fence가 필요하다.',
  'hwp.readParagraphs':
    '정확한 본문 문단과 변경 전 증거 읽기. section(0부터), offset(문단 번호), limit(최대100). editable 문단의 target·text·expectedBeforeSha256·expectedFormatSha256·expectedAdjacentContextSha256를 applyTextCommand에 사용한다. truncated면 nextOffset을 이어 읽는다.',
  'hwp.applyTextCommand':
    '본문 문단 하나를 통째로 바꾸는 exact 명령(@rhwp/editor applyTextCommand v1). {target:{section,paragraph,length}, replacement, expectedFormatSha256, expectedAdjacentContextSha256, expectedBeforeSha256 | expectedText, commandId?, expectedDocumentEpoch?, expectedChangeSeq?, expectedDocumentSha256?} — 빠진 문서 fence(epoch·changeSeq·문서 SHA)와 commandId 는 지금 상태로 채운다. 컨트롤·필드·혼합 서식 문단은 거절된다.',
  'hwp.revertTextCommand':
    '가장 최근 applyTextCommand 되돌리기. {receipt} 또는 {commandId, expectedDocumentEpoch, expectedChangeSeq, expectedAfterDocumentSha256, expectedAfterSha256}',
  'view.goToPage': '쪽 이동(0부터) {index}',
  'hwp.pageSvg': '쪽 하나를 SVG 문자열로. {page: 0부터}',
  'hwp.readBody':
    '본문 paragraph 좌표·전체 paragraphSha256 증거를 읽습니다. 해시는 원문·혼합 서식·표·그림을 포함합니다. protected=true인 첫 문단은 구역 컨트롤을 보존하기 위해 교체하지 않습니다. composeBody.expectedParagraphs에는 전체 연속 범위의 paragraph와 paragraphSha256을 복사하세요.',
  'hwp.composeBody':
    '본문 paragraph/table/image 블록을 생성 서식·쪽 설정과 함께 한 실행 취소로 합성합니다. 처음 전체 내용을 작성한 뒤 검수합니다. target.after는 초기 본문 삽입용, target.range는 현재 연속 본문 범위 교체용이며 검수 수정에는 range를 사용해 표·그림을 중복 추가하지 않습니다. 첫 문단0은 구역 컨트롤 보호로 교체할 수 없습니다. cells는 표 문자열 격자, cellParagraphs는 개별 셀의 진짜 문단 목록이며 merges는 격자 좌표입니다. 64블록/1000셀/120000자 제한.',
};
// i18n-skip-end

const kind = (name) => ({ type: 'string', enum: [name] });
const PARAGRAPH_BLOCK = obj(
  {
    kind: kind('paragraph'),
    text: { type: 'string', maxLength: 20000, pattern: CLEAN },
    styleRole: {
      type: 'string',
      enum: ['body', 'title', 'heading', 'reference'],
      description: 'New paragraph defaults: body=Noto Serif KR 15pt/160%, title and heading=Noto Sans KR Bold 22pt, reference=Noto Sans KR 13pt. Explicit characterFormat/paragraphFormat wins.',
    },
    characterFormat: CHAR_FORMAT,
    paragraphFormat: PARA_FORMAT,
  },
  ['kind'],
);
const CELL_TEXT = {
  type: 'string',
  maxLength: 4000,
  pattern: '^[^\\u0000-\\u0009\\u000B-\\u001F\\u007F]*$',
  description: 'One actual paragraph. Literal LF is a soft line break within that paragraph; CR, tabs and other control characters are rejected.',
};
const TABLE_BLOCK = obj(
  {
    kind: kind('table'),
    cells: CELLS,
    columnWidthsMm: WIDTHS,
    rowHeightsMm: HEIGHTS,
    characterFormat: CHAR_FORMAT,
    paragraphFormat: PARA_FORMAT,
    cellParagraphs: {
      type: 'array',
      maxItems: 1000,
      items: obj({ row: ROW, column: COLUMN, paragraphs: { type: 'array', minItems: 1, maxItems: 50, items: CELL_TEXT } }, ['row', 'column', 'paragraphs']),
    },
    merges: { type: 'array', maxItems: 500, items: obj({ startRow: ROW, startColumn: COLUMN, endRow: ROW, endColumn: COLUMN }, ['startRow', 'startColumn', 'endRow', 'endColumn']) },
    tableProperties: TABLE_PROPERTIES,
    cellProperties: CELL_PROPERTIES,
    cellOverrides: { type: 'array', maxItems: 1000, items: obj({ row: ROW, column: COLUMN, properties: CELL_PROPERTIES }, ['row', 'column', 'properties']) },
  },
  ['kind', 'cells'],
);
const IMAGE_BLOCK = obj({ kind: kind('image'), ...IMAGE_FIELDS }, ['kind', 'imageBase64', 'widthMm', 'heightMm']);

const EDIT_OPERATIONS = [
  'replace_paragraph', 'format_text', 'format_paragraph', 'set_page_layout', 'insert_table', 'set_cell_text', 'insert_cell_paragraphs',
  'format_cell_text', 'format_cell_paragraph', 'insert_image', 'merge_cells', 'split_cell', 'set_cell_properties', 'set_table_properties',
  'resize_table_tracks',
];

/** Checks args against the small schema subset used here; the studio checks the records again. */
function check(schema, value, path = 'args') {
  if (schema.oneOf) {
    // Branches are told apart by their `kind`.
    const branch = schema.oneOf.find((b) => b.properties?.kind?.enum?.includes(value?.kind));
    if (!branch) throw bad(`${path}.kind must be one of ${schema.oneOf.map((b) => b.properties.kind.enum[0]).join(', ')}`);
    return check(branch, value, path);
  }
  if (schema.type === 'object') {
    if (!isObject(value)) throw bad(`${path} must be an object`);
    if (schema.minProperties !== undefined && Object.keys(value).length < schema.minProperties) throw bad(`${path} needs at least ${schema.minProperties} member`);
    for (const k of schema.required ?? []) if (value[k] === undefined) throw bad(`${path}.${k} is required`);
    if (schema.additionalProperties === false) {
      for (const k of Object.keys(value)) if (!Object.hasOwn(schema.properties ?? {}, k)) throw bad(`${path}.${k} is not allowed`);
    }
    for (const [k, sub] of Object.entries(schema.properties ?? {})) if (value[k] !== undefined) check(sub, value[k], `${path}.${k}`);
  } else if (schema.type === 'integer' || schema.type === 'number') {
    if (schema.type === 'integer' ? !Number.isSafeInteger(value) : !(typeof value === 'number' && Number.isFinite(value))) {
      throw bad(`${path} must be ${schema.type === 'integer' ? 'an integer' : 'a number'}`);
    }
    if (schema.minimum !== undefined && value < schema.minimum) throw bad(`${path} must be >= ${schema.minimum}`);
    if (schema.maximum !== undefined && value > schema.maximum) throw bad(`${path} must be <= ${schema.maximum}`);
  } else if (schema.type === 'string') {
    if (typeof value !== 'string') throw bad(`${path} must be a string`);
    if (schema.maxLength !== undefined && value.length > schema.maxLength) {
      let n = 0;
      for (const _ of value) if (++n > schema.maxLength) throw bad(`${path} is too long`);
    }
    if (schema.pattern && !new RegExp(schema.pattern).test(value)) throw bad(`${path} has the wrong form`);
    if (schema.enum && !schema.enum.includes(value)) throw bad(`${path} must be one of ${schema.enum.join(', ')}`);
  } else if (schema.type === 'boolean') {
    if (typeof value !== 'boolean') throw bad(`${path} must be boolean`);
  } else if (schema.type === 'array') {
    if (!Array.isArray(value)) throw bad(`${path} must be an array`);
    if (schema.minItems !== undefined && value.length < schema.minItems) throw bad(`${path} needs at least ${schema.minItems} items`);
    if (schema.maxItems !== undefined && value.length > schema.maxItems) throw bad(`${path} allows at most ${schema.maxItems} items`);
    if (schema.items) value.forEach((v, i) => check(schema.items, v, `${path}[${i}]`));
  }
  return value;
}

async function sha256Hex(text) {
  const digest = await globalThis.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

const uuid = () =>
  globalThis.crypto?.randomUUID?.() ??
  Array.from(globalThis.crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');

/**
 * ctx: editor() → the active RhwpEditor (throws while there is none); studioWin(); ready();
 * refresh(reason, full) → state; revisionOf(state).
 */
export function makeHwpTools(ctx) {
  async function fences(args) {
    if (args.expectedDocumentEpoch !== undefined && args.expectedChangeSeq !== undefined && args.expectedDocumentSha256 !== undefined) {
      return { expectedDocumentEpoch: args.expectedDocumentEpoch, expectedChangeSeq: args.expectedChangeSeq, expectedDocumentSha256: args.expectedDocumentSha256 };
    }
    const state = await ctx.editor().getDocumentState();
    return {
      expectedDocumentEpoch: args.expectedDocumentEpoch ?? state.documentEpoch,
      expectedChangeSeq: args.expectedChangeSeq ?? state.changeSeq,
      expectedDocumentSha256: args.expectedDocumentSha256 ?? state.documentSha256,
    };
  }

  async function textResult(receipt) {
    const state = await ctx.refresh('tool');
    const t = receipt.target;
    return {
      product: 'hwp',
      receipt,
      revision: ctx.revisionOf(state),
      dirty: !!state?.dirty,
      targets: [{ kind: 'paragraph', section: t.section, paragraph: t.paragraph, target: t, label: `문단 ${t.paragraph + 1}` }],
    };
  }

  const tool = (name, params, mutating, run) => ({
    description: DESCRIPTIONS[name],
    params,
    mutating,
    run: async (args = {}) => run(check(params, args ?? {})),
  });

  const paragraphsText = { type: 'array', minItems: 1, maxItems: 50, items: TEXT };
  const noControls = (list, path) => list.forEach((t, i) => {
    if (CONTROL.test(t)) throw bad(`${path}[${i}] must not contain control characters`);
  });

  return {
    'hwp.readStructure': tool(
      'hwp.readStructure',
      obj({ section: int(0), offset: int(0), limit: int(1, 100), includeCharacterRuns: { type: 'boolean' } }),
      false,
      (args) => ctx.editor().getOfficeStructure(args),
    ),
    'hwp.readTable': tool(
      'hwp.readTable',
      obj(
        {
          target: obj({ section: int(0), paragraph: int(0), control: int(0) }, ['section', 'paragraph', 'control']),
          offset: int(0),
          limit: int(1, 100),
          includeCharacterRuns: { type: 'boolean' },
        },
        ['target'],
      ),
      false,
      (args) => ctx.editor().getOfficeTable(args),
    ),
    'hwp.edit': tool(
      'hwp.edit',
      obj(
        {
          operation: { type: 'string', enum: EDIT_OPERATIONS },
          target: obj({ section: int(0), paragraph: int(0), control: int(0), cell: int(0), cellParagraph: int(0) }, ['paragraph']),
          paragraphs: { type: 'array', minItems: 1, maxItems: 20, items: SAFE_TEXT },
          text: SAFE_TEXT,
          expectedText: { type: 'string', maxLength: 4000 },
          start: int(0),
          end: int(1),
          format: obj({ ...CHAR_FORMAT.properties, ...PARA_FORMAT.properties }),
          page: obj({ section: int(0), ...PAGE_FIELDS }, ['section']),
          rows: int(1, 100),
          columns: int(1, 40),
          cells: CELLS,
          columnWidthsMm: WIDTHS,
          rowHeightsMm: HEIGHTS,
          expectedTableSha256: HEX,
          startRow: ROW,
          endRow: ROW,
          row: ROW,
          startColumn: COLUMN,
          endColumn: COLUMN,
          column: COLUMN,
          cellProperties: CELL_PROPERTIES,
          tableProperties: TABLE_PROPERTIES,
          ...IMAGE_FIELDS,
          commandId: { type: 'string' },
          ...FENCES,
        },
        ['operation'],
      ),
      true,
      async (args) => {
        for (const k of EDIT_REQUIRED[args.operation]) if (args[k] === undefined) throw bad(`${args.operation} needs args.${k}`);
        if (args.format) {
          const allowed = /^format_(cell_)?text$/.test(args.operation) ? CHAR_FORMAT : /^format_(cell_)?paragraph$/.test(args.operation) ? PARA_FORMAT : null;
          if (allowed) check(allowed, args.format, 'args.format');
        }
        const result = await ctx.editor().editOfficeDocument({ ...args, ...(await fences(args)) });
        await ctx.refresh('tool');
        return result;
      },
    ),
    'hwp.insertParagraphs': tool(
      'hwp.insertParagraphs',
      obj({ after: POSITION, paragraphs: paragraphsText, ...FENCES }, ['after', 'paragraphs']),
      true,
      async (args) => {
        noControls(args.paragraphs, 'args.paragraphs');
        const result = await ctx.editor().insertParagraphs({ after: args.after, paragraphs: args.paragraphs, ...(await fences(args)) });
        await ctx.refresh('tool');
        return result;
      },
    ),
    'hwp.readParagraphs': tool(
      'hwp.readParagraphs',
      obj({ section: int(0), offset: int(0), limit: int(1, 100) }),
      false,
      (args) => ctx.editor().getParagraphs(args),
    ),
    'hwp.applyTextCommand': tool(
      'hwp.applyTextCommand',
      obj(
        {
          target: obj({ section: int(0), paragraph: int(0), length: int(0, 4000) }, ['section', 'paragraph', 'length']),
          replacement: TEXT,
          expectedFormatSha256: HEX,
          expectedAdjacentContextSha256: HEX,
          expectedBeforeSha256: HEX,
          expectedText: { type: 'string' },
          commandId: { type: 'string' },
          ...FENCES,
        },
        ['target', 'replacement', 'expectedFormatSha256', 'expectedAdjacentContextSha256'],
      ),
      true,
      async (args) => {
        if (args.expectedBeforeSha256 === undefined && typeof args.expectedText !== 'string') {
          throw bad('expectedBeforeSha256 or expectedText is required');
        }
        const command = {
          schemaVersion: 1,
          commandId: args.commandId ?? uuid(),
          ...(await fences(args)),
          target: { kind: 'body_paragraph', section: args.target.section, paragraph: args.target.paragraph, charOffset: 0, length: args.target.length },
          expectedBeforeSha256: args.expectedBeforeSha256 ?? (await sha256Hex(args.expectedText)),
          expectedFormatSha256: args.expectedFormatSha256,
          expectedAdjacentContextSha256: args.expectedAdjacentContextSha256,
          replacement: args.replacement,
        };
        return textResult(await ctx.editor().applyTextCommand(command));
      },
    ),
    'hwp.revertTextCommand': tool(
      'hwp.revertTextCommand',
      obj({
        receipt: { type: 'object' },
        commandId: { type: 'string' },
        expectedDocumentEpoch: int(1),
        expectedChangeSeq: int(0),
        expectedAfterDocumentSha256: HEX,
        expectedAfterSha256: HEX,
      }),
      true,
      async (args) => {
        const r = args.receipt;
        const command = r
          ? {
              schemaVersion: 1,
              commandId: r.commandId,
              expectedDocumentEpoch: r.documentEpoch,
              expectedChangeSeq: r.afterChangeSeq,
              expectedAfterDocumentSha256: r.afterDocumentSha256,
              expectedAfterSha256: r.afterTextSha256,
            }
          : {
              schemaVersion: 1,
              commandId: args.commandId,
              expectedDocumentEpoch: args.expectedDocumentEpoch,
              expectedChangeSeq: args.expectedChangeSeq,
              expectedAfterDocumentSha256: args.expectedAfterDocumentSha256,
              expectedAfterSha256: args.expectedAfterSha256,
            };
        return textResult(await ctx.editor().revertTextCommand(command));
      },
    ),
    'view.goToPage': tool('view.goToPage', obj({ index: int(0) }, ['index']), false, async (args) => {
      await ctx.ready();
      const studio = ctx.studioWin()?.rhwpStudio;
      if (typeof studio?.gotoPage !== 'function') throw new Error('HWP page navigation is unavailable.');
      const ok = (await studio.gotoPage(args.index)) === true;
      return { ok, page: args.index, pageCount: await ctx.editor().pageCount() };
    }),
    'hwp.pageSvg': tool('hwp.pageSvg', obj({ page: int(0) }), false, async (args) => {
      const page = args.page ?? 0;
      const editor = ctx.editor();
      return { product: 'hwp', page, pageCount: await editor.pageCount(), svg: await editor.getPageSvg(page) };
    }),
    'hwp.readBody': tool('hwp.readBody', obj({ section: int(0), offset: int(0, 10000), limit: int(1, 64) }), false, (args) =>
      ctx.editor().getOfficeStructure({ ...args, includeBodyHash: true }),
    ),
    'hwp.composeBody': tool(
      'hwp.composeBody',
      obj(
        {
          ...FENCES,
          target: obj({
            after: obj({ section: int(0, 10000), paragraph: int(0, 10000) }, ['section', 'paragraph']),
            range: obj({ section: int(0, 10000), fromParagraph: int(1, 10000), toParagraph: int(1, 10000) }, ['section', 'fromParagraph', 'toParagraph']),
          }),
          expectedParagraphs: {
            type: 'array',
            minItems: 1,
            maxItems: 64,
            items: obj({ paragraph: int(0, 10000), paragraphSha256: HEX }, ['paragraph', 'paragraphSha256']),
          },
          blocks: { type: 'array', minItems: 1, maxItems: 64, items: { oneOf: [PARAGRAPH_BLOCK, TABLE_BLOCK, IMAGE_BLOCK] } },
          page: obj(PAGE_FIELDS),
        },
        ['target', 'expectedParagraphs', 'blocks'],
      ),
      true,
      async (args) => {
        if (Object.keys(args.target).length !== 1) throw bad('args.target needs exactly one of after and range');
        const result = await ctx.editor().editOfficeDocument({ ...args, operation: 'compose_body', ...(await fences(args)) });
        await ctx.refresh('tool');
        return result;
      },
    ),
  };
}
