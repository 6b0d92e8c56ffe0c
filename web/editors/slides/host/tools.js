// The presentation editor's automation tools. Every mutating call checks its arguments and the
// caller's expectations first and then runs as one undo step.
import { UnsafeTextEdit } from '../package/text-edit.js';
import { PRESET_NAMES, presetTextRect } from '../render/geometry.js';
import { textHeight } from '../render/render.js';
import { isIcon } from '../package/icon-geometry.js';
import { imageKind, imageSize } from '../package/document.js';
import { layoutElements, writeElements } from './compose.js';
import { checkChart, checkConnections, checkPoints, connectorRecord, isInvalid } from './checks.js';

const err = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });

const OPERATIONS = {
  add_slide: { fields: [], label: 'AI 슬라이드 추가' },
  add_text: { fields: ['text'], optional: ['x', 'y', 'w', 'h', 'textGradient'], label: 'AI 개체 추가' },
  add_shape: { fields: ['text', 'geometry'], optional: ['x', 'y', 'w', 'h', 'gradient', 'textGradient', 'icon'], label: 'AI 개체 추가' },
  add_table: { fields: ['cells', 'x', 'y', 'w', 'h'], label: 'AI 표 삽입' },
  set_notes: { fields: ['text', 'expectedNotes'], label: 'AI 발표자 노트' },
  set_fill: { fields: ['shapeId', 'expectedStyle', 'fill'], label: 'AI 도형 채우기' },
  set_stroke: { fields: ['shapeId', 'expectedStyle', 'stroke', 'strokeWidth'], label: 'AI 도형 윤곽선' },
  set_transform: { fields: ['shapeId', 'expectedRect', 'expectedTransform'], optional: ['rotation', 'flipH', 'flipV'], label: 'AI 개체 회전·반전' },
  order_shapes: { fields: ['shapeIds', 'expectedShapes', 'expectedOrder', 'direction'], label: 'AI 개체 순서' },
  set_shape_bounds: { fields: ['shapeId', 'expectedRect', 'x', 'y', 'w', 'h'], label: 'AI 개체 위치·크기' },
  replace_text: { fields: ['shapeId', 'expectedText', 'text'], label: 'AI 텍스트 수정' },
  delete_shape: { fields: ['shapeId', 'expectedText'], label: 'AI 개체 삭제' },
  set_background: { fields: ['fill', 'expectedBackground'], label: 'AI 슬라이드 배경' },
  set_slide_size: { fields: ['width', 'height', 'expectedCanvas'], label: 'AI 슬라이드 크기' },
  add_image: { fields: ['imageBase64', 'x', 'y', 'w', 'h'], label: 'AI 그림 삽입' },
  style_table_cell: { fields: ['shapeId', 'row', 'column', 'expectedText', 'cellStyle'], label: 'AI 표 셀 서식' },
  resize_table_track: { fields: ['shapeId', 'axis', 'position', 'size', 'expectedSize'], label: 'AI 표 열·행 크기' },
  style_text: {
    fields: ['shapeId', 'expectedText'],
    optional: ['start', 'end', 'bold', 'italic', 'underline', 'fontSize', 'color', 'family', 'align', 'bullet', 'lineSpacing'],
    label: 'AI 텍스트 서식',
  },
  format_text_layout: { fields: ['shapeId', 'expectedText'], optional: ['insets', 'anchor'], label: 'AI 텍스트 여백·정렬' },
  group_shapes: { fields: ['shapeIds', 'expectedShapes'], label: 'AI 개체 그룹' },
  ungroup_shape: { fields: ['shapeId', 'expectedShape'], label: 'AI 그룹 해제' },
  set_gradient: { fields: ['shapeId', 'expectedStyle', 'stops', 'angle'], label: 'AI 도형 그라데이션' },
  set_shadow: { fields: ['shapeId', 'expectedStyle', 'shadow'], label: 'AI 개체 그림자' },
  set_line_style: { fields: ['shapeId', 'expectedStyle'], optional: ['dash', 'head', 'tail'], label: 'AI 선 패턴·화살표' },
  add_chart: { fields: ['chart', 'x', 'y', 'w', 'h'], label: 'AI 차트 삽입' },
  add_connector: { fields: ['points', 'stroke', 'strokeWidth', 'dash', 'head', 'tail'], optional: ['connections', 'expectedShapes'], label: 'AI 연결선 추가' },
  set_connector_path: { fields: ['shapeId', 'expectedShape', 'expectedConnector', 'points', 'connections'], label: 'AI 연결선 경로' },
};
const DASHES = ['solid', 'dash', 'dot', 'dashDot', 'lgDash', 'lgDashDot', 'lgDashDotDot', 'sysDash', 'sysDot', 'sysDashDot', 'sysDashDotDot'];
const OPEN_PRESETS = /^(line|lineInv|straightConnector1|bentConnector[2-5]|curvedConnector[2-5]|arc|leftBracket|rightBracket|leftBrace|rightBrace|bracketPair|bracePair)$/;
const MAX_IMAGE = 32 * 1024 * 1024;

/** Picture bytes from base64 or a data URL of PNG or JPEG, or null. */
function imageBytes(text) {
  const m = /^data:image\/(png|jpeg|jpg);base64,(.*)$/is.exec(text);
  const b64 = (m ? m[2] : text).replace(/\s+/g, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(b64)) return null;
  if ((b64.length * 3) / 4 > MAX_IMAGE + 3) return 'large';
  const raw = atob(b64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}
const COLOUR = /^#[0-9a-fA-F]{6}$/;
const MASTER_VIEW = '슬라이드 마스터 보기에서는 편집할 수 없습니다. 기본 보기로 돌아가세요.';
const ADDERS = new Set(['add_text', 'add_shape', 'add_image', 'add_table', 'add_chart']);
const near = (a, b, tol) => Math.abs(a - b) <= tol;
// Key by key: numbers within 0.0001, everything else equal.
function same(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return near(a, b, 0.0001);
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return a === b;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...keys].every((k) => same(a[k] ?? null, b[k] ?? null));
}

const r2 = (v) => Math.round(v * 100) / 100;

/** How a text frame holds its text: the height the text needs at the frame's width against the frame's. */
function textFit(text, w, h, geometry = 'rect', adjustments = {}) {
  if (!text) return null;
  const box = geometry && geometry !== 'custom' && PRESET_NAMES.includes(geometry) ? presetTextRect(geometry, w, h, adjustments) : { w, h };
  const content = textHeight(text, box.w);
  return { autofit: text.autofit ?? 'none', frameHeightPx: r2(box.h), contentHeightPx: r2(content), overflowPx: r2(Math.max(0, content - box.h)), fits: content <= box.h + 0.5 };
}

/** Why a shape's outline is not drawn as its file describes it, or null. */
function geometryWarning(s) {
  if (!['shape', 'connector', 'picture'].includes(s.kind) || !s.geometry) return null;
  if (s.geometry === 'custom') {
    if (!s.paths?.length) return 'Custom geometry without paths: only the frame can be selected';
    if (s.paths.some((p) => p.unread)) return 'Custom geometry uses guide formulas or steps that are drawn approximately';
    return null;
  }
  return PRESET_NAMES.includes(s.geometry) ? null : `Unknown preset geometry "${s.geometry}" is drawn as a rectangle`;
}

function shapeRecord(s, siblings = []) {
  const record = {
    id: s.id, kind: s.kind, name: s.name, text: s.text?.text ?? '', x: s.x, y: s.y, w: s.w, h: s.h, geometry: s.icon ? 'icon' : s.geometry ?? null,
    adjustments: s.adjustments ?? {}, rotation: s.rotation, flipH: s.flipH, flipV: s.flipV, hidden: !!s.hidden,
    fillColor: s.fill?.type === 'solid' ? s.fill.hex : null, fillOpacity: s.fill?.type === 'solid' ? s.fill.alpha : null,
    shapeStyle: {
      fill: s.fill?.type === 'solid' ? s.fill.hex : s.fill?.type ?? null,
      stroke: s.line ? { color: s.line.color, width: s.line.width, dash: s.line.dash, head: s.line.head ?? 'none', tail: s.line.tail ?? 'none' } : null,
      shadow: s.shadow ?? null,
    },
  };
  if (s.text) {
    record.textColors = [...new Set(s.text.paragraphs.flatMap((p) => p.runs.map((r) => r.color)))];
    record.fontSizesPx = [...new Set(s.text.paragraphs.flatMap((p) => p.runs.map((r) => Math.round(r.size * 100) / 100)))];
    record.fontFamilies = [...new Set(s.text.paragraphs.flatMap((p) => p.runs.map((r) => r.font)))];
    const gradients = s.text.paragraphs.flatMap((p) => p.runs.map((r) => r.gradient)).filter(Boolean);
    record.textGradients = [...new Map(gradients.map((g) => [JSON.stringify(g), g])).values()];
    record.insets = s.text.insets;
    record.anchor = s.text.anchor;
    record.alignment = s.text.paragraphs.map((p) => p.align);
    // Per paragraph only when the paragraphs differ in size (a run's size, else the paragraph's own).
    const typography = s.text.paragraphs.map((p) => ({ chars: p.runs.reduce((n, r) => n + r.text.length, 0), fontSizePx: Math.round((p.runs[0]?.size ?? p.size) * 100) / 100 }));
    if (new Set(typography.map((t) => t.fontSizePx)).size > 1) record.paragraphTypography = typography;
  }
  record.transformUnsupported = !!s.effects;
  record.icon = s.icon ?? null;
  record.geometryWarning = geometryWarning(s);
  record.textFit = s.kind === 'shape' ? textFit(s.text, s.w, s.h, s.geometry, s.adjustments) : null;
  if (s.kind === 'group' || (s.kind === 'diagram' && s.children)) record.children = s.children.map((c) => shapeRecord(c, s.children));
  if (s.kind === 'table') {
    record.columns = s.table.columns;
    record.rowHeights = s.table.rows.map((r) => r.h);
    record.rows = s.table.rows.map((r) => r.cells.map((c) => c.text?.text ?? ''));
    record.tableCells = s.table.rows.map((r) => r.cells.map((c, ci) => ({
      text: c.text?.text ?? '',
      fill: c.fill?.type === 'solid' ? c.fill.hex : c.fill?.type ?? null,
      colors: [...new Set((c.text?.paragraphs ?? []).flatMap((p) => p.runs.map((x) => x.color)))],
      textFit: c.text ? textFit({ ...c.text, insets: c.margins }, s.table.columns.slice(ci, ci + (c.span || 1)).reduce((a, b) => a + b, 0), r.h) : null,
    })));
  }
  if (s.kind === 'picture') record.mediaPath = s.image;
  if (s.kind === 'connector') record.connector = connectorRecord(s, siblings);
  if (s.kind === 'chart') {
    const c = s.chart;
    record.chart = c?.type ? { title: c.title, type: c.type, categories: c.categories, series: c.series.map((x) => ({ name: x.name, values: x.values })) } : null;
  }
  record.preimage = { id: s.id, kind: s.kind, text: record.text, x: s.x, y: s.y, w: s.w, h: s.h, rotation: s.rotation, flipH: s.flipH, flipV: s.flipV };
  return record;
}

export function makeTools(api) {
  const deck = () => api.need();

  function slideRecord(i) {
    const m = deck().slide(i);
    return {
      index: i, notes: m.notes, background: m.background?.type === 'solid' ? m.background.hex : null, hidden: m.hidden,
      shapes: m.shapes.map((s) => shapeRecord(s, m.shapes)), shapeOrder: m.shapes.map((s) => s.id),
    };
  }

  function read(args = {}) {
    const d = deck();
    const out = { product: 'slides', filename: d.name, slideCount: d.slideCount, revision: api.revision(), canvas: { width: d.width, height: d.height } };
    if (args.all) out.slides = d.slides.map((_, i) => slideRecord(i));
    else {
      const i = args.slideIndex ?? (api.state.view === 'master' ? api.state.normalSlide : api.state.slide);
      if (!Number.isInteger(i) || i < 0 || i >= d.slideCount) throw err('Invalid slide index', -32602);
      out.slide = slideRecord(i);
    }
    return out;
  }

  /** Throws a refusal that proves nothing was changed. */
  const refuse = (tool, message, code, data = {}) => {
    throw err(message, code, { ...data, nativeMutationProof: { version: 1, phase: 'preflight', nativeTool: tool, nativeExecutionStarted: false, sideEffects: false } });
  };

  /** Checks one operation against its arguments and the document; returns what to change, or {noop} for a call that changes nothing. */
  function prepare(args = {}, tool = 'slides.edit') {
    const d = deck();
    const op = args.operation;
    const spec = OPERATIONS[op];
    if (!spec) refuse(tool, `Unsupported operation: ${op}`, -32602);
    const allowed = new Set(['operation', ...(op === 'set_slide_size' ? [] : ['slideIndex']), ...spec.fields, ...(spec.optional ?? [])]);
    const extra = Object.keys(args).filter((k) => !allowed.has(k));
    if (extra.some((k) => ['x', 'y', 'w', 'h'].includes(k)) && !ADDERS.has(op) && op !== 'set_shape_bounds') {
      refuse(tool, 'Position and size require set_shape_bounds with expectedRect. Text styling does not change geometry.', 'SLIDE_GEOMETRY_OPERATION_REQUIRED');
    }
    if (args.gradient !== undefined && (op !== 'add_shape' || args.geometry === 'icon' || OPEN_PRESETS.test(String(args.geometry)))) {
      refuse(tool, 'gradient requires add_shape with a closed shape.', -32602);
    }
    if (args.textGradient !== undefined && !((op === 'add_text' || op === 'add_shape') && typeof args.text === 'string' && args.text)) {
      refuse(tool, 'textGradient requires editable text.', -32602);
    }
    if (extra.length) refuse(tool, `Unregistered fields for ${op}: ${extra.join(', ')}`, -32602);
    for (const f of spec.fields) if (args[f] === undefined) refuse(tool, `${f} is required for ${op}`, -32602);
    if (api.state.readOnly) refuse(tool, '읽기 전용 문서입니다.', -32602);
    if (api.state.view === 'master') refuse(tool, MASTER_VIEW, -32602);
    const index = op === 'set_slide_size' ? 0 : args.slideIndex ?? 0;
    if (!Number.isInteger(index) || index < 0 || index >= d.slideCount) refuse(tool, 'Invalid slide index', -32602);
    let shape = null;
    if (args.shapeId !== undefined) {
      shape = d.slide(index).shapes.find((s) => s.id === String(args.shapeId));
      if (!shape) refuse(tool, `Shape ${args.shapeId} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
    }
    // A table cell's text is checked with the table's own preflight.
    if (args.expectedText !== undefined && op !== 'style_table_cell' && (shape.text?.text ?? '') !== args.expectedText) {
      refuse(tool, 'Shape text changed; read again', -32030, { current: shape.text?.text ?? '' });
    }
    if (args.expectedRect !== undefined) {
      const r = args.expectedRect ?? {};
      if (!['x', 'y', 'w', 'h'].every((k) => near(Number(r[k]), shape[k], 0.05))) {
        refuse(tool, 'Shape geometry changed; read again', -32030, { current: { x: shape.x, y: shape.y, w: shape.w, h: shape.h } });
      }
    }
    const box = {};
    for (const k of ['x', 'y', 'w', 'h']) {
      if (args[k] === undefined) continue;
      if (typeof args[k] !== 'number' || !Number.isFinite(args[k]) || ((k === 'w' || k === 'h') && args[k] < 0)) refuse(tool, `${k} must be a finite number`, -32602);
      box[k] = args[k];
    }
    if (op === 'add_shape' && (typeof args.geometry !== 'string' || !(PRESET_NAMES.includes(args.geometry) || args.geometry === 'icon'))) {
      refuse(tool, 'geometry must name a preset shape or "icon"', -32602);
    }
    if (op === 'add_shape' && (args.geometry === 'icon') !== (args.icon !== undefined)) refuse(tool, 'icon goes with geometry "icon" and names one of the editor\'s line icons', -32602);
    if (args.icon !== undefined && !isIcon(args.icon)) refuse(tool, `Unknown icon: ${args.icon}`, -32602);
    for (const field of ['gradient', 'textGradient']) {
      if (args[field] === undefined) continue;
      const g = args[field];
      const ok = g && typeof g === 'object' && Array.isArray(g.stops) && g.stops.length >= 2 && g.stops.length <= 16
        && g.stops.every((x) => x && typeof x.offset === 'number' && x.offset >= 0 && x.offset <= 1 && typeof x.color === 'string' && COLOUR.test(x.color))
        && (g.angle === undefined || (typeof g.angle === 'number' && g.angle >= 0 && g.angle <= 360));
      if (!ok) refuse(tool, `${field} must be {stops: 2–16 of {offset 0–1, color #rrggbb}, angle 0–360}`, -32602);
    }
    if (op === 'add_table') {
      const rows = args.cells;
      const ok = Array.isArray(rows) && rows.length >= 1 && rows.length <= 30 && rows.every((r) => Array.isArray(r) && r.length === rows[0].length && r.length >= 1 && r.length <= 12
        && r.every((c) => typeof c === 'string' && c.length <= 1000));
      if (!ok) refuse(tool, 'cells must be 1–30 rows of 1–12 texts (up to 1,000 characters each), every row as long as the first', -32602);
    }
    let picture = null;
    if (op === 'add_image') {
      const bytes = typeof args.imageBase64 === 'string' ? imageBytes(args.imageBase64) : null;
      if (bytes === 'large' || bytes?.length > MAX_IMAGE) refuse(tool, 'Slide image exceeds 32 MiB', -32602);
      const size = bytes && imageKind(bytes) ? imageSize(bytes) : null;
      if (!size?.width || !size?.height) refuse(tool, 'imageBase64 must hold a PNG or JPEG picture', -32602);
      if (!(box.w > 0 && box.h > 0) || Math.abs(box.w / box.h / (size.width / size.height) - 1) > 0.025) {
        refuse(tool, 'Slide image dimensions distort the original aspect ratio', -32602, { current: size });
      }
      picture = bytes;
    }
    let textStyle = null;
    if (op === 'style_text') {
      if (shape.kind !== 'shape' || !shape.text) refuse(tool, `Shape ${shape.id} has no editable text`, -32602);
      textStyle = {};
      for (const k of ['bold', 'italic', 'underline']) {
        if (args[k] === undefined) continue;
        if (typeof args[k] !== 'boolean') refuse(tool, `${k} must be true or false`, -32602);
        textStyle[k] = args[k];
      }
      if (args.fontSize !== undefined) {
        if (typeof args.fontSize !== 'number' || !(args.fontSize >= 1 && args.fontSize <= 120)) refuse(tool, 'fontSize must be a number from 1 to 120', -32602);
        textStyle.size = Math.round(((args.fontSize * 72) / 96) * 100) / 100;
      }
      if (args.color !== undefined) {
        if (typeof args.color !== 'string' || !COLOUR.test(args.color)) refuse(tool, 'color 는 #rrggbb 형식이어야 합니다.', -32602);
        textStyle.color = args.color;
      }
      if (args.family !== undefined) {
        if (typeof args.family !== 'string' || args.family.length < 1 || args.family.length > 100 || /[\u0000-\u001f]/.test(args.family)) refuse(tool, 'family must be 1–100 characters', -32602);
        textStyle.font = args.family;
      }
      if (args.align !== undefined) {
        if (!['l', 'ctr', 'r', 'just'].includes(args.align)) refuse(tool, 'align must be l, ctr, r or just', -32602);
        textStyle.align = args.align;
      }
      if (args.bullet !== undefined) {
        if (!['none', 'bullet', 'number'].includes(args.bullet)) refuse(tool, 'bullet must be none, bullet or number', -32602);
        textStyle.bullet = args.bullet;
      }
      if (args.lineSpacing !== undefined) {
        if (typeof args.lineSpacing !== 'number' || !(args.lineSpacing >= 50 && args.lineSpacing <= 500)) refuse(tool, 'lineSpacing must be a percentage from 50 to 500', -32602);
        textStyle.lineSpacing = args.lineSpacing;
      }
      if (!Object.keys(textStyle).length) refuse(tool, 'style_text needs at least one of bold, italic, underline, fontSize, color, family, align, bullet, lineSpacing', -32602);
      const length = (shape.text?.text ?? '').length;
      const start = args.start ?? 0;
      const end = args.end ?? length;
      if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || end > length || start > end) refuse(tool, `start and end must be offsets within the text (0–${length})`, -32602);
      // Left out, the range is all the text (as it is when the change is made).
      textStyle = { style: textStyle, from: args.start === undefined ? null : start, to: args.end === undefined ? null : end };
    }
    if (op === 'format_text_layout') {
      if (shape.kind !== 'shape' || !shape.text) refuse(tool, `Shape ${shape.id} has no editable text`, -32602);
      if (args.insets === undefined && args.anchor === undefined) refuse(tool, 'format_text_layout needs insets or anchor', -32602);
      if (args.anchor !== undefined && !['t', 'ctr', 'b'].includes(args.anchor)) refuse(tool, 'anchor must be t, ctr or b', -32602);
      if (args.insets !== undefined) {
        const ok = args.insets && typeof args.insets === 'object' && Object.entries(args.insets).every(([k, v]) => ['l', 't', 'r', 'b'].includes(k) && typeof v === 'number' && v >= 0 && v <= 200);
        if (!ok) refuse(tool, 'insets takes l, t, r and b, each 0–200', -32602);
      }
    }
    if (op === 'group_shapes') {
      const slide = d.slide(index);
      const ids = Array.isArray(args.shapeIds) ? args.shapeIds.map(String) : [];
      if (ids.length < 2 || ids.length > 128 || new Set(ids).size !== ids.length) refuse(tool, 'shapeIds must be 2–128 distinct shape ids', -32602);
      for (const id of ids) if (!slide.shapes.some((x) => x.id === id)) refuse(tool, `Shape ${id} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
      const pre = ids.map((id) => shapeRecord(slide.shapes.find((x) => x.id === id)).preimage);
      if (!same(args.expectedShapes, pre)) refuse(tool, 'Shape geometry changed; read again', -32030, { current: pre });
    }
    if (op === 'ungroup_shape') {
      if (shape.kind !== 'group') refuse(tool, `Shape ${shape.id} is not a group`, -32602);
      const pre = shapeRecord(shape).preimage;
      if (!same(args.expectedShape, pre)) refuse(tool, 'Group changed; read again', -32030, { current: pre });
      if (shape.rotation || shape.flipH || shape.flipV) refuse(tool, `Group ${shape.id} is rotated or flipped; set its rotation to 0 first`, -32602);
    }
    if (['set_gradient', 'set_shadow', 'set_line_style'].includes(op)) {
      const style = shapeRecord(shape).shapeStyle;
      if (!same(args.expectedStyle, style)) refuse(tool, 'Shape style changed; read again', -32030, { current: style });
      if (!['shape', 'connector', 'picture'].includes(shape.kind)) refuse(tool, `Shape ${shape.id} has no fill or outline to set`, -32602);
      if (op === 'set_gradient') {
        const stops = args.stops;
        const ok = Array.isArray(stops) && stops.length >= 2 && stops.length <= 16 && stops.every((g) => g && typeof g === 'object'
          && typeof g.offset === 'number' && g.offset >= 0 && g.offset <= 1 && typeof g.color === 'string' && COLOUR.test(g.color)
          && (g.opacity === undefined || (typeof g.opacity === 'number' && g.opacity >= 0 && g.opacity <= 1)));
        if (!ok) refuse(tool, 'stops must be 2–16 of {offset 0–1, color #rrggbb, opacity 0–1}', -32602);
        if (typeof args.angle !== 'number' || !(args.angle >= 0 && args.angle <= 360)) refuse(tool, 'angle must be a number from 0 to 360', -32602);
        if (shape.kind === 'connector' || OPEN_PRESETS.test(shape.geometry ?? '')) refuse(tool, 'gradient requires add_shape with a closed shape.', -32602);
      }
      if (op === 'set_shadow' && args.shadow !== null) {
        const sh = args.shadow;
        const ok = sh && typeof sh === 'object' && typeof sh.color === 'string' && COLOUR.test(sh.color)
          && [['blur', 100], ['distance', 100], ['angle', 360], ['opacity', 1]].every(([k, max]) => typeof sh[k] === 'number' && sh[k] >= 0 && sh[k] <= max);
        if (!ok) refuse(tool, 'shadow must be null or {color #rrggbb, blur 0–100, distance 0–100, angle 0–360, opacity 0–1}', -32602);
      }
      if (op === 'set_line_style') {
        if (['dash', 'head', 'tail'].every((k) => args[k] === undefined)) refuse(tool, 'set_line_style needs dash, head or tail', -32602);
        if (args.dash !== undefined && !DASHES.includes(args.dash)) refuse(tool, `dash must be one of ${DASHES.join(', ')}`, -32602);
        for (const k of ['head', 'tail']) if (args[k] !== undefined && !['none', 'triangle'].includes(args[k])) refuse(tool, `${k} must be none or triangle`, -32602);
        // The same line style is no change and no undo step.
        const line = shapeRecord(shape).shapeStyle.stroke;
        if (line && ['dash', 'head', 'tail'].every((k) => args[k] === undefined || args[k] === line[k])) {
          return { noop: { product: 'slides', operation: op, result: shape.id, changed: false, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets: [] } };
        }
      }
    }
    if (op === 'style_table_cell' || op === 'resize_table_track') {
      const conflict = (message, field) => refuse(tool, message, 'SLIDE_TABLE_PREFLIGHT_CONFLICT', { field });
      if (shape.kind !== 'table') conflict('Read an existing native table before editing its cells or tracks.', 'shapeId');
      const t = shape.table;
      if (op === 'style_table_cell') {
        if (!Number.isInteger(args.row) || args.row < 0 || args.row >= t.rows.length) conflict(`row must be 0–${t.rows.length - 1}`, 'row');
        const cells = t.rows[args.row].cells;
        if (!Number.isInteger(args.column) || args.column < 0 || args.column >= cells.length) conflict(`column must be 0–${cells.length - 1}`, 'column');
        const current = cells[args.column].text?.text ?? '';
        if (args.expectedText !== current) refuse(tool, 'Table cell text changed; read again', -32030, { current, field: 'expectedText' });
        const c = args.cellStyle;
        const ok = c && typeof c === 'object' && Object.keys(c).length > 0 && Object.entries(c).every(([k, v]) =>
          (k === 'fill' && typeof v === 'string' && (v === 'none' || COLOUR.test(v))) || (k === 'color' && typeof v === 'string' && COLOUR.test(v)) || (k === 'bold' && typeof v === 'boolean'));
        if (!ok) conflict('cellStyle takes fill ("none" or #rrggbb), color (#rrggbb) and bold', 'cellStyle');
      } else {
        if (!['column', 'row'].includes(args.axis)) conflict('axis must be column or row', 'axis');
        const sizes = args.axis === 'column' ? t.columns : t.rows.map((r) => r.h);
        if (!Number.isInteger(args.position) || args.position < 0 || args.position >= sizes.length) conflict(`position must be 0–${sizes.length - 1}`, 'position');
        if (typeof args.size !== 'number' || !(args.size >= 1 && args.size <= 7_680)) conflict('size must be a number from 1 to 7680', 'size');
        if (!near(Number(args.expectedSize), sizes[args.position], 0.05)) refuse(tool, `Table ${args.axis} size changed; read again`, -32030, { current: sizes[args.position], field: 'expectedSize' });
      }
    }
    if (op === 'set_fill' || op === 'set_stroke') {
      const style = shapeRecord(shape).shapeStyle;
      if (!same(args.expectedStyle, style)) refuse(tool, 'Shape style changed; read again', -32030, { current: style });
      if (op === 'set_fill' && (typeof args.fill !== 'string' || (args.fill !== 'none' && !COLOUR.test(args.fill)))) refuse(tool, 'fill 는 none 또는 #rrggbb 형식이어야 합니다.', -32602);
      if (op === 'set_stroke') {
        if (typeof args.stroke !== 'string' || (args.stroke !== 'none' && !COLOUR.test(args.stroke))) refuse(tool, 'stroke 는 none 또는 #rrggbb 형식이어야 합니다.', -32602);
        if (typeof args.strokeWidth !== 'number' || !(args.strokeWidth >= 0 && args.strokeWidth <= 20)) refuse(tool, 'strokeWidth must be a number from 0 to 20', -32602);
      }
      if (!['shape', 'connector', 'picture'].includes(shape.kind)) refuse(tool, `Shape ${shape.id} has no fill or outline to set`, -32602);
    }
    if (op === 'set_transform') {
      const current = { rotation: shape.rotation ?? 0, flipH: !!shape.flipH, flipV: !!shape.flipV };
      if (!same(args.expectedTransform, current)) refuse(tool, 'Shape transform changed; read again', -32030, { current });
      if (['rotation', 'flipH', 'flipV'].every((k) => args[k] === undefined)) refuse(tool, 'set_transform needs rotation, flipH or flipV', -32602);
      if (args.rotation !== undefined && (typeof args.rotation !== 'number' || !(args.rotation >= -36_000 && args.rotation <= 36_000))) refuse(tool, 'rotation must be a number from -36000 to 36000', -32602);
      for (const k of ['flipH', 'flipV']) if (args[k] !== undefined && typeof args[k] !== 'boolean') refuse(tool, `${k} must be true or false`, -32602);
    }
    if (op === 'order_shapes') {
      const slide = d.slide(index);
      const ids = Array.isArray(args.shapeIds) ? args.shapeIds.map(String) : [];
      if (!ids.length || ids.length > 128 || new Set(ids).size !== ids.length) refuse(tool, 'shapeIds must be 1–128 distinct shape ids', -32602);
      if (!['front', 'back', 'forward', 'backward'].includes(args.direction)) refuse(tool, 'direction must be front, back, forward or backward', -32602);
      for (const id of ids) if (!slide.shapes.some((x) => x.id === id)) refuse(tool, `Shape ${id} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
      const order = slide.shapes.map((x) => x.id);
      if (!same(args.expectedOrder, order)) refuse(tool, 'Slide stacking order changed; read again', -32030, { current: order });
      const pre = ids.map((id) => shapeRecord(slide.shapes.find((x) => x.id === id)).preimage);
      if (!same(args.expectedShapes, pre)) refuse(tool, 'Shape geometry changed; read again', -32030, { current: pre });
    }
    if (op === 'set_notes') {
      if (typeof args.text !== 'string') refuse(tool, 'text must be a string', -32602);
      const current = d.slide(index).notes;
      if (args.expectedNotes !== current) refuse(tool, 'Slide notes changed; read again', -32030, { current });
    }
    let chart = null;
    if (op === 'add_chart') {
      try {
        chart = checkChart(args.chart);
      } catch (e) {
        if (!isInvalid(e)) throw e;
        refuse(tool, e.message, -32602);
      }
      if (!(box.w > 0 && box.h > 0)) refuse(tool, 'A chart needs a width and a height above 0', -32602);
    }
    let connector = null;
    if (op === 'add_connector' || op === 'set_connector_path') {
      const shapes = d.slide(index).shapes;
      if (op === 'set_connector_path') {
        if (shape.kind !== 'connector') refuse(tool, `Shape ${shape.id} is not a connector`, -32602);
        const pre = shapeRecord(shape).preimage;
        if (!same(args.expectedShape, pre)) refuse(tool, 'Connector changed; read again', -32030, { current: pre });
        const current = connectorRecord(shape, shapes);
        if (!same(args.expectedConnector, current)) refuse(tool, 'Connector path changed; read again', -32030, { current });
        if (!current.editable) refuse(tool, `Connector ${shape.id} is not a simple editable path; its geometry is kept as it is`, -32602);
      } else {
        if (typeof args.stroke !== 'string' || (args.stroke !== 'none' && !COLOUR.test(args.stroke))) refuse(tool, 'stroke 는 none 또는 #rrggbb 형식이어야 합니다.', -32602);
        if (typeof args.strokeWidth !== 'number' || !(args.strokeWidth >= 0.1 && args.strokeWidth <= 20)) refuse(tool, 'strokeWidth must be a number from 0.1 to 20', -32602);
        if (!DASHES.includes(args.dash)) refuse(tool, `dash must be one of ${DASHES.join(', ')}`, -32602);
        for (const k of ['head', 'tail']) if (!['none', 'triangle'].includes(args[k])) refuse(tool, `${k} must be none or triangle`, -32602);
      }
      let points;
      let ends;
      try {
        points = checkPoints(args.points, d.width, d.height);
        ends = checkConnections(args.connections, points, shapes);
      } catch (e) {
        if (!isInvalid(e)) throw e;
        refuse(tool, e.message, e.message.startsWith('Slide object must fit') ? 'SLIDE_OBJECT_OUTSIDE_CANVAS' : -32602);
      }
      if (op === 'add_connector' && ends.attached.length) {
        const pre = ends.attached.map((x) => shapeRecord(x).preimage);
        if (args.expectedShapes === undefined) refuse(tool, 'expectedShapes (the attached shapes\' preimages, start first) is required with connections', -32602);
        if (!same(args.expectedShapes, pre)) refuse(tool, 'Attached shapes changed; read again', -32030, { current: pre });
      }
      if (op === 'set_connector_path') {
        const current = connectorRecord(shape, shapes);
        const after = { points: points.map(([x, y]) => ({ x, y })), connections: { start: null, end: null }, editable: true };
        for (const k of ['start', 'end']) if (args.connections?.[k]) after.connections[k] = { shapeId: String(args.connections[k].shapeId), site: args.connections[k].site };
        // The same path and ends are no change and no undo step.
        if (same(after, current)) {
          return { noop: { product: 'slides', operation: op, result: shape.id, changed: false, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets: [] } };
        }
      }
      connector = { points, connections: ends.ends };
    }
    if (ADDERS.has(op)) {
      const b = { x: 80, y: 80, w: 500, h: 100, ...box };
      if (b.x < -1 || b.y < -1 || b.x + b.w > d.width + 1 || b.y + b.h > d.height + 1) {
        refuse(tool, `Slide object must fit within the canvas: ${d.width} × ${d.height}`, 'SLIDE_OBJECT_OUTSIDE_CANVAS');
      }
      Object.assign(box, b);
    }
    if ((op === 'add_text' || op === 'add_shape' || op === 'replace_text') && typeof args.text !== 'string') refuse(tool, 'text must be a string', -32602);
    if (op === 'replace_text') {
      // The change is tried on a copy first, so a text it cannot make is refused before anything changes.
      try {
        d.setText(index, shape.id, args.text, { check: true });
      } catch (e) {
        if (!(e instanceof UnsafeTextEdit)) throw e;
        refuse(tool, `Shape ${shape.id} ${e.message}. Delete the text box and compose a new one with the full text, or change a smaller part.`, -32602, { reason: e.reason });
      }
    }
    if (op === 'set_background') {
      if (typeof args.fill !== 'string' || !COLOUR.test(args.fill)) refuse(tool, 'fill 는 #rrggbb 형식이어야 합니다.', -32602);
      const bg = d.slide(index).background;
      const current = bg?.type === 'solid' ? bg.hex : null;
      if (String(args.expectedBackground ?? '').toLowerCase() !== String(current ?? '').toLowerCase()) {
        refuse(tool, 'Slide background changed; read again', -32030, { current });
      }
    }
    if (op === 'set_slide_size') {
      for (const k of ['width', 'height']) {
        if (typeof args[k] !== 'number' || !(args[k] >= 96 && args[k] <= 7_680)) refuse(tool, `${k} must be a number from 96 to 7680`, -32602);
      }
      const c = args.expectedCanvas ?? {};
      if (!near(Number(c.width), d.width, 0.0001) || !near(Number(c.height), d.height, 0.0001)) {
        refuse(tool, 'Slide canvas changed; read again', -32030, { current: { width: d.width, height: d.height } });
      }
      // The same size is no change and no undo step.
      if (near(args.width, d.width, 0.0001) && near(args.height, d.height, 0.0001)) {
        return { noop: { product: 'slides', operation: op, result: null, changed: false, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets: [] } };
      }
    }
    return { args, op, spec, index, shape, box, picture, textStyle, chart, connector };
  }

  /** Makes the change a prepared call describes, inside an undo step; returns the call's result. */
  function apply(doc, plan, targets) {
    const { args, op, index, shape, box, picture, textStyle, chart, connector } = plan;
    switch (op) {
      case 'add_slide': {
        const at = doc.addSlide(index);
        targets.push({ kind: 'slide', slide: at, label: `슬라이드 ${at + 1}` });
        return at;
      }
      case 'set_background':
        doc.setBackground(index, args.fill);
        targets.push({ kind: 'slide', slide: index, label: `슬라이드 ${index + 1}` });
        return index;
      case 'set_slide_size':
        doc.setSlideSize(args.width, args.height);
        targets.push({ kind: 'slide', slide: index, label: `슬라이드 ${index + 1}` });
        return null;
      case 'add_text': {
        const id = doc.addText(index, { ...box, text: args.text });
        if (args.textGradient) doc.setTextGradient(index, id, args.textGradient.stops, args.textGradient.angle ?? 0);
        targets.push({ kind: 'shape', slide: index, id, label: args.text.slice(0, 40) });
        return id;
      }
      case 'add_shape': {
        const id = args.geometry === 'icon' ? doc.addIcon(index, { ...box, icon: args.icon, text: args.text }) : doc.addShape(index, { ...box, geometry: args.geometry, text: args.text });
        if (args.gradient) doc.setGradient(index, id, args.gradient.stops, args.gradient.angle ?? 90);
        if (args.textGradient) doc.setTextGradient(index, id, args.textGradient.stops, args.textGradient.angle ?? 0);
        targets.push({ kind: 'shape', slide: index, id, label: args.text.slice(0, 40) || args.geometry });
        return id;
      }
      case 'add_table': {
        const id = doc.addTable(index, { ...box, rows: args.cells.length, columns: args.cells[0].length, cells: args.cells });
        targets.push({ kind: 'shape', slide: index, id, label: '표' });
        return id;
      }
      case 'add_chart': {
        const id = doc.addChart(index, chart, box);
        targets.push({ kind: 'shape', slide: index, id, label: chart.title || '차트' });
        return id;
      }
      case 'add_connector': {
        const id = doc.addConnector(index, { ...connector, stroke: args.stroke, strokeWidth: args.strokeWidth, dash: args.dash, head: args.head, tail: args.tail });
        targets.push({ kind: 'shape', slide: index, id, label: '연결선' });
        return id;
      }
      case 'set_connector_path':
        doc.setConnectorPath(index, shape.id, connector.points, connector.connections);
        break;
      case 'set_fill':
        doc.setFill(index, shape.id, args.fill);
        break;
      case 'set_stroke':
        doc.setStroke(index, shape.id, args.stroke, args.strokeWidth);
        break;
      case 'set_transform':
        doc.setTransform(index, shape.id, { rotation: args.rotation, flipH: args.flipH, flipV: args.flipV });
        break;
      case 'order_shapes': {
        const ids = args.shapeIds.map(String);
        doc.orderShapes(index, ids, args.direction);
        for (const id of ids) targets.push({ kind: 'shape', slide: index, id, label: id });
        return ids;
      }
      case 'set_notes':
        doc.setNotes(index, args.text);
        targets.push({ kind: 'notes', slide: index, label: `슬라이드 ${index + 1} 노트` });
        return index;
      case 'set_shape_bounds':
        doc.setBounds(index, shape.id, box);
        break;
      case 'add_image': {
        const id = doc.addPicture(index, { bytes: picture, ...box });
        targets.push({ kind: 'shape', slide: index, id, label: '그림' });
        return id;
      }
      case 'style_text':
        doc.styleText(index, shape.id, { from: textStyle.from, to: textStyle.to }, textStyle.style);
        break;
      case 'format_text_layout':
        doc.setTextLayout(index, shape.id, { insets: args.insets, anchor: args.anchor });
        break;
      case 'group_shapes': {
        const id = doc.groupShapes(index, args.shapeIds.map(String));
        targets.push({ kind: 'shape', slide: index, id, label: '그룹' });
        return id;
      }
      case 'ungroup_shape': {
        const ids = doc.ungroupShape(index, shape.id);
        for (const id of ids) targets.push({ kind: 'shape', slide: index, id, label: id });
        return ids;
      }
      case 'set_gradient':
        doc.setGradient(index, shape.id, args.stops, args.angle);
        break;
      case 'set_shadow':
        doc.setShadow(index, shape.id, args.shadow);
        break;
      case 'set_line_style':
        doc.setLineStyle(index, shape.id, { dash: args.dash, head: args.head, tail: args.tail });
        break;
      case 'style_table_cell':
        doc.styleTableCell(index, shape.id, args.row, args.column, args.cellStyle);
        break;
      case 'resize_table_track':
        doc.resizeTableTrack(index, shape.id, args.axis, args.position, args.size);
        break;
      case 'replace_text':
        doc.setText(index, shape.id, args.text);
        break;
      case 'delete_shape':
        doc.deleteShape(index, shape.id);
        break;
      default:
    }
    targets.push({ kind: 'shape', slide: index, id: shape.id, label: shape.name });
    return shape.id;
  }

  function edit(args = {}) {
    const plan = prepare(args);
    if (plan.noop) return plan.noop;
    const d = deck();
    const targets = [];
    const result = api.edit(plan.spec.label, (doc) => apply(doc, plan, targets));
    return { product: 'slides', operation: plan.op, result, changed: true, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets };
  }

  // The lists of slides.editShapes and the single operation each entry is.
  const BATCH = {
    replaceText: 'replace_text', styleText: 'style_text', formatTextLayout: 'format_text_layout', setFill: 'set_fill',
    setStroke: 'set_stroke', setShapeBounds: 'set_shape_bounds', deleteShape: 'delete_shape',
  };
  const TYPE_FLOOR_PX = 13;

  function editShapes(args = {}) {
    const tool = 'slides.editShapes';
    const d = deck();
    const index = args.slideIndex ?? 0;
    const extra = Object.keys(args).filter((k) => k !== 'slideIndex' && !(k in BATCH));
    if (extra.length) refuse(tool, `Unregistered fields for slides.editShapes: ${extra.join(', ')}`, -32602);
    if (!Number.isInteger(index) || index < 0 || index >= d.slideCount) refuse(tool, 'Invalid slide index', -32602);
    const lists = Object.keys(BATCH).filter((list) => args[list] !== undefined);
    let total = 0;
    const ids = {};
    for (const list of lists) {
      const entries = args[list];
      if (!Array.isArray(entries) || entries.length < 1 || entries.length > 64) refuse(tool, `${list} must hold 1–64 entries`, -32602);
      total += entries.length;
      ids[list] = entries.map((e) => String(e?.shapeId));
      if (new Set(ids[list]).size !== ids[list].length) refuse(tool, `${list} names a shape more than once`, -32602);
    }
    if (!total) refuse(tool, 'slides.editShapes needs at least one list of edits', -32602);
    if (total > 128) refuse(tool, 'slides.editShapes takes at most 128 entries in all', -32602);
    const deleted = new Set(ids.deleteShape ?? []);
    for (const list of lists) {
      const both = list === 'deleteShape' ? null : ids[list].find((id) => deleted.has(id));
      if (both) refuse(tool, `Shape ${both} is deleted and listed in ${list} in the same call`, -32602);
    }
    const single = (list, entry) => {
      const { paragraphs, ...rest } = entry ?? {};
      const out = { ...rest, operation: BATCH[list], slideIndex: index };
      if (list === 'replaceText') {
        if (!Array.isArray(paragraphs) || !paragraphs.length || paragraphs.some((p) => typeof p !== 'string' || /[\r\n\v\u2028\u2029]/.test(p))) {
          refuse(tool, 'replaceText paragraphs must be a list of strings without line breaks', -32602);
        }
        out.text = paragraphs.join('\n');
      } else if (paragraphs !== undefined) out.paragraphs = paragraphs;
      return out;
    };
    // Every entry is checked before anything changes; one that fails names itself and rejects the call.
    const plans = () => lists.flatMap((list) => args[list].map((entry, n) => {
      try {
        return prepare(single(list, entry), tool);
      } catch (e) {
        e.message = `${list}[${n}] (shape ${entry?.shapeId}): ${e.message}`;
        throw e;
      }
    }));
    plans();
    const targets = [];
    api.edit('AI 도형 일괄 편집', (doc) => {
      let checked;
      try {
        checked = plans();
      } catch (e) {
        // Raised inside the step: it proves nothing about side effects.
        if (e.data) delete e.data.nativeMutationProof;
        throw e;
      }
      for (const plan of checked) apply(doc, plan, targets);
    });
    const slide = d.slide(index);
    const edited = [...new Set(lists.filter((l) => l !== 'deleteShape').flatMap((l) => ids[l]))].map((id) => slide.shapes.find((s) => s.id === id)).filter(Boolean).map((s) => shapeRecord(s, slide.shapes));
    const small = (args.styleText ?? []).filter((e) => typeof e?.fontSize === 'number' && e.fontSize < TYPE_FLOOR_PX).map((e) => String(e.shapeId));
    const out = {
      product: 'slides', slideIndex: index, revision: api.revision(), dirty: d.history.dirty(),
      applied: Object.fromEntries(lists.map((l) => [l, args[l].length])), deleted: [...deleted], shapes: edited,
    };
    if (small.length) out.belowTypeFloor = { floorPx: TYPE_FLOOR_PX, shapes: small, note: `Text below ${TYPE_FLOOR_PX} px is hard to read on a projected slide.` };
    return out;
  }

  const COMPOSE_FIELDS = ['slideIndex', 'expectedCanvas', 'expectedShapeIds', 'elements', 'canvas', 'vars', 'removeShapeIds', 'expectedShapePreimages'];

  /** Checks a composition and lays it out; the expectations may be left out of a preview. */
  function planComposition(args, tool, preview) {
    const d = deck();
    const extra = Object.keys(args).filter((k) => !COMPOSE_FIELDS.includes(k));
    if (extra.length) refuse(tool, `Unregistered fields for ${tool}: ${extra.join(', ')}`, -32602);
    const index = args.slideIndex ?? 0;
    if (!Number.isInteger(index) || index < 0 || index >= d.slideCount) refuse(tool, 'Invalid slide index', -32602);
    if (api.state.readOnly) refuse(tool, '읽기 전용 문서입니다.', -32602);
    if (api.state.view === 'master') refuse(tool, MASTER_VIEW, -32602);
    const slide = d.slide(index);
    if (!preview || args.expectedCanvas !== undefined) {
      const c = args.expectedCanvas ?? {};
      if (!near(Number(c.width), d.width, 0.0001) || !near(Number(c.height), d.height, 0.0001)) refuse(tool, 'Slide canvas changed; read again', -32030, { current: { width: d.width, height: d.height } });
    }
    const order = slide.shapes.map((s) => s.id);
    if ((!preview || args.expectedShapeIds !== undefined) && !same((args.expectedShapeIds ?? []).map?.(String) ?? null, order)) {
      refuse(tool, 'Slide shapes changed; read again', -32030, { current: order });
    }
    let canvas = null;
    if (args.canvas !== undefined) {
      const c = args.canvas;
      if (!c || !['width', 'height'].every((k) => typeof c[k] === 'number' && c[k] >= 96 && c[k] <= 7_680)) refuse(tool, 'canvas width and height must be numbers from 96 to 7680', -32602);
      canvas = { width: c.width, height: c.height };
    }
    const remove = (args.removeShapeIds ?? []).map(String);
    if (remove.length) {
      for (const id of remove) if (!order.includes(id)) refuse(tool, `Shape ${id} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
      const pre = remove.map((id) => shapeRecord(slide.shapes.find((s) => s.id === id)).preimage);
      if (!same(args.expectedShapePreimages, pre)) refuse(tool, 'Shape geometry changed; read again', -32030, { current: pre });
    }
    for (const [n, e] of (Array.isArray(args.elements) ? args.elements : []).entries()) {
      if (e?.kind === 'shape' && !PRESET_NAMES.includes(e.geometry)) refuse(tool, `elements[${n}]: geometry must name a preset shape`, -32602);
    }
    let laid;
    try {
      laid = layoutElements({ elements: args.elements, vars: args.vars ?? {}, width: canvas?.width ?? d.width, height: canvas?.height ?? d.height });
    } catch (e) {
      refuse(tool, e.message, e.code ?? -32602);
    }
    return { index, canvas, remove, laid };
  }

  function writeComposition(doc, plan) {
    const { index, canvas, remove, laid } = plan;
    if (canvas && !(near(canvas.width, doc.width, 0.0001) && near(canvas.height, doc.height, 0.0001))) doc.setSlideSize(canvas.width, canvas.height);
    for (const id of remove) doc.deleteShape(index, id);
    return writeElements(doc, index, laid);
  }

  function composeElements(args = {}) {
    const tool = 'slides.composeElements';
    const d = deck();
    const plan = planComposition(args, tool, false);
    const { laid } = plan;
    if (laid.problems.length) {
      refuse(tool, `The elements do not fit: ${laid.problems.map((p) => `${p.key} ${p.problem}`).join('; ')}`, 'SLIDE_COMPOSITION_TEXT_FIT', { problems: laid.problems });
    }
    const created = api.edit('AI 슬라이드 구성', (doc) => writeComposition(doc, plan));
    const shapes = d.slide(plan.index).shapes;
    return {
      product: 'slides', slideIndex: plan.index, revision: api.revision(), dirty: d.history.dirty(), canvas: { width: d.width, height: d.height },
      created, vars: laid.vars, grownToFit: laid.grown, smallText: laid.small, removed: plan.remove,
      shapes: created.map((c) => shapes.find((s) => s.id === c.id)).filter(Boolean).map((s) => shapeRecord(s, shapes)),
    };
  }

  /** The same composition drawn on a copy of the deck; the document does not change. */
  async function previewElements(args = {}) {
    const tool = 'slides.previewElements';
    const plan = planComposition(args, tool, true);
    const { laid } = plan;
    const copy = await api.scratch();
    copy.history.run('preview', () => writeComposition(copy, plan));
    const image = await api.captureDeck(copy, plan.index, 1_280);
    copy.release();
    return {
      preview: true, changed: false, wouldCommit: laid.problems.length === 0,
      elements: laid.elements.map(({ key, kind, x, y, w, h }) => ({ key, kind, x, y, w, h })),
      vars: laid.vars, fit: { grownToFit: laid.grown, smallText: laid.small }, issues: laid.problems, image,
    };
  }

  const descriptors = {
    'slides.edit': {
      description: `One editing operation on the presentation (${Object.keys(OPERATIONS).join(', ')}); one undo step. Read first and pass the expectations.`,
      params: { type: 'object', properties: { operation: { type: 'string', enum: Object.keys(OPERATIONS) } }, required: ['operation'] },
      mutating: true,
      run: (args) => edit(args),
    },
    'slides.editShapes': {
      description: 'Several edits of existing shapes on one slide as one undo step: replaceText, styleText, formatTextLayout, setFill, setStroke, setShapeBounds, deleteShape (1–64 entries each, 128 in all), each with its expectation.',
      params: { type: 'object', properties: Object.fromEntries([['slideIndex', { type: 'integer', minimum: 0 }], ...Object.keys(BATCH).map((k) => [k, { type: 'array', minItems: 1, maxItems: 64, items: { type: 'object' } }])]) },
      mutating: true,
      run: (args) => editShapes(args),
    },
    'slides.composeElements': {
      description: 'Add 1–128 new text boxes and shapes to one slide in one undo step; coordinates are numbers or "=" expressions over vars, W, H and earlier elements\' edges (key.left, key.right, key.top, key.bottom, key.width, key.height, key.centerX, key.centerY); h may be "auto".',
      params: obj(Object.fromEntries(COMPOSE_FIELDS.map((k) => [k, {}])), ['expectedCanvas', 'expectedShapeIds', 'elements']),
      mutating: true,
      run: (args) => composeElements(args),
    },
    'slides.previewElements': {
      description: 'The same arguments as slides.composeElements (expectations optional): the would-be slide as PNG, with the resolved rectangles and the fit report; nothing changes.',
      params: obj(Object.fromEntries(COMPOSE_FIELDS.map((k) => [k, {}])), ['elements']),
      mutating: false,
      run: (args) => previewElements(args),
    },
    'slides.select': {
      description: 'Select shapes on a slide (an empty list clears).',
      params: obj({ slideIndex: { type: 'integer', minimum: 0 }, shapeIds: { type: 'array', items: { type: 'string' } } }, ['shapeIds']),
      mutating: false,
      run(args = {}) {
        const d = deck();
        if (api.state.view === 'master') throw err(MASTER_VIEW, -32602);
        const i = args.slideIndex ?? api.state.slide;
        if (!Number.isInteger(i) || i < 0 || i >= d.slideCount) throw err('Invalid slide index', -32602);
        const ids = (args.shapeIds ?? []).map(String).filter((id) => d.slide(i).shapes.some((s) => s.id === id));
        api.select(ids, i);
        return { slideIndex: i, shapeIds: ids };
      },
    },
    'slides.switchSlide': {
      description: 'Show a slide.',
      params: obj({ slideIndex: { type: 'integer', minimum: 0 } }, ['slideIndex']),
      mutating: false,
      run(args = {}) {
        const d = deck();
        if (api.state.view === 'master') throw err(MASTER_VIEW, -32602);
        const i = args.slideIndex;
        if (!Number.isInteger(i) || i < 0 || i >= d.slideCount) throw err('Invalid slide index', -32602);
        api.select([], i);
        return { slideIndex: i, slideCount: d.slideCount };
      },
    },
    'slides.action': {
      description: 'Run a ribbon command by its action name (add-slide, delete-slide, present, zoom-in …).',
      params: obj({ name: { type: 'string' } }, ['name']),
      mutating: true,
      run(args = {}) {
        if (!args.name) throw err('name 이 필요합니다.', -32602);
        api.execute(String(args.name));
        return { ok: true };
      },
    },
  };

  return { read, descriptors };
}
