// The presentation editor's automation tools. Every mutating call checks its arguments and the
// caller's expectations first and then runs as one undo step.
import { UnsafeTextEdit } from '../package/text-edit.js';
import { PRESET_NAMES } from '../render/geometry.js';

const err = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });

const OPERATIONS = {
  add_slide: { fields: [], label: 'AI 슬라이드 추가' },
  add_text: { fields: ['text'], optional: ['x', 'y', 'w', 'h'], label: 'AI 개체 추가' },
  add_shape: { fields: ['text', 'geometry'], optional: ['x', 'y', 'w', 'h'], label: 'AI 개체 추가' },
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
};
const COLOUR = /^#[0-9a-fA-F]{6}$/;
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

function shapeRecord(s) {
  const record = {
    id: s.id, kind: s.kind, name: s.name, text: s.text?.text ?? '', x: s.x, y: s.y, w: s.w, h: s.h, geometry: s.geometry ?? null,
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
    record.insets = s.text.insets;
    record.anchor = s.text.anchor;
    record.alignment = s.text.paragraphs.map((p) => p.align);
  }
  if (s.kind === 'group') record.children = s.children.map(shapeRecord);
  if (s.kind === 'table') {
    record.columns = s.table.columns;
    record.rowHeights = s.table.rows.map((r) => r.h);
    record.rows = s.table.rows.map((r) => r.cells.map((c) => c.text?.text ?? ''));
  }
  if (s.kind === 'picture') record.mediaPath = s.image;
  record.preimage = { id: s.id, kind: s.kind, text: record.text, x: s.x, y: s.y, w: s.w, h: s.h, rotation: s.rotation, flipH: s.flipH, flipV: s.flipV };
  return record;
}

export function makeTools(api) {
  const deck = () => api.need();

  function slideRecord(i) {
    const m = deck().slide(i);
    return {
      index: i, notes: m.notes, background: m.background?.type === 'solid' ? m.background.hex : null, hidden: m.hidden,
      shapes: m.shapes.map(shapeRecord), shapeOrder: m.shapes.map((s) => s.id),
    };
  }

  function read(args = {}) {
    const d = deck();
    const out = { product: 'slides', filename: d.name, slideCount: d.slideCount, revision: api.revision(), canvas: { width: d.width, height: d.height } };
    if (args.all) out.slides = d.slides.map((_, i) => slideRecord(i));
    else {
      const i = args.slideIndex ?? api.state.slide;
      if (!Number.isInteger(i) || i < 0 || i >= d.slideCount) throw err('Invalid slide index', -32602);
      out.slide = slideRecord(i);
    }
    return out;
  }

  /** Throws a refusal that proves nothing was changed. */
  const refuse = (tool, message, code, data = {}) => {
    throw err(message, code, { ...data, nativeMutationProof: { version: 1, phase: 'preflight', nativeTool: tool, nativeExecutionStarted: false, sideEffects: false } });
  };

  function edit(args = {}) {
    const d = deck();
    const op = args.operation;
    const spec = OPERATIONS[op];
    if (!spec) refuse('slides.edit', `Unsupported operation: ${op}`, -32602);
    const allowed = new Set(['operation', ...(op === 'set_slide_size' ? [] : ['slideIndex']), ...spec.fields, ...(spec.optional ?? [])]);
    const extra = Object.keys(args).filter((k) => !allowed.has(k));
    if (extra.some((k) => ['x', 'y', 'w', 'h'].includes(k)) && !ADDERS.has(op) && op !== 'set_shape_bounds') {
      refuse('slides.edit', 'Position and size require set_shape_bounds with expectedRect. Text styling does not change geometry.', 'SLIDE_GEOMETRY_OPERATION_REQUIRED');
    }
    if (extra.length) refuse('slides.edit', `Unregistered fields for ${op}: ${extra.join(', ')}`, -32602);
    for (const f of spec.fields) if (args[f] === undefined) refuse('slides.edit', `${f} is required for ${op}`, -32602);
    if (api.state.readOnly) refuse('slides.edit', '읽기 전용 문서입니다.', -32602);
    const index = op === 'set_slide_size' ? 0 : args.slideIndex ?? 0;
    if (!Number.isInteger(index) || index < 0 || index >= d.slideCount) refuse('slides.edit', 'Invalid slide index', -32602);
    let shape = null;
    if (args.shapeId !== undefined) {
      shape = d.slide(index).shapes.find((s) => s.id === String(args.shapeId));
      if (!shape) refuse('slides.edit', `Shape ${args.shapeId} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
    }
    if (args.expectedText !== undefined && (shape.text?.text ?? '') !== args.expectedText) {
      refuse('slides.edit', 'Shape text changed; read again', -32030, { current: shape.text?.text ?? '' });
    }
    if (args.expectedRect !== undefined) {
      const r = args.expectedRect ?? {};
      if (!['x', 'y', 'w', 'h'].every((k) => near(Number(r[k]), shape[k], 0.05))) {
        refuse('slides.edit', 'Shape geometry changed; read again', -32030, { current: { x: shape.x, y: shape.y, w: shape.w, h: shape.h } });
      }
    }
    const box = {};
    for (const k of ['x', 'y', 'w', 'h']) {
      if (args[k] === undefined) continue;
      if (typeof args[k] !== 'number' || !Number.isFinite(args[k]) || ((k === 'w' || k === 'h') && args[k] < 0)) refuse('slides.edit', `${k} must be a finite number`, -32602);
      box[k] = args[k];
    }
    if (op === 'add_shape' && (typeof args.geometry !== 'string' || !PRESET_NAMES.includes(args.geometry))) {
      refuse('slides.edit', 'geometry must name a preset shape', -32602);
    }
    if (op === 'add_table') {
      const rows = args.cells;
      const ok = Array.isArray(rows) && rows.length >= 1 && rows.length <= 30 && rows.every((r) => Array.isArray(r) && r.length === rows[0].length && r.length >= 1 && r.length <= 12
        && r.every((c) => typeof c === 'string' && c.length <= 1000));
      if (!ok) refuse('slides.edit', 'cells must be 1–30 rows of 1–12 texts (up to 1,000 characters each), every row as long as the first', -32602);
    }
    if (op === 'set_fill' || op === 'set_stroke') {
      const style = shapeRecord(shape).shapeStyle;
      if (!same(args.expectedStyle, style)) refuse('slides.edit', 'Shape style changed; read again', -32030, { current: style });
      if (op === 'set_fill' && (typeof args.fill !== 'string' || (args.fill !== 'none' && !COLOUR.test(args.fill)))) refuse('slides.edit', 'fill 는 none 또는 #rrggbb 형식이어야 합니다.', -32602);
      if (op === 'set_stroke') {
        if (typeof args.stroke !== 'string' || (args.stroke !== 'none' && !COLOUR.test(args.stroke))) refuse('slides.edit', 'stroke 는 none 또는 #rrggbb 형식이어야 합니다.', -32602);
        if (typeof args.strokeWidth !== 'number' || !(args.strokeWidth >= 0 && args.strokeWidth <= 20)) refuse('slides.edit', 'strokeWidth must be a number from 0 to 20', -32602);
      }
      if (!['shape', 'connector', 'picture'].includes(shape.kind)) refuse('slides.edit', `Shape ${shape.id} has no fill or outline to set`, -32602);
    }
    if (op === 'set_transform') {
      const current = { rotation: shape.rotation ?? 0, flipH: !!shape.flipH, flipV: !!shape.flipV };
      if (!same(args.expectedTransform, current)) refuse('slides.edit', 'Shape transform changed; read again', -32030, { current });
      if (['rotation', 'flipH', 'flipV'].every((k) => args[k] === undefined)) refuse('slides.edit', 'set_transform needs rotation, flipH or flipV', -32602);
      if (args.rotation !== undefined && (typeof args.rotation !== 'number' || !(args.rotation >= -36_000 && args.rotation <= 36_000))) refuse('slides.edit', 'rotation must be a number from -36000 to 36000', -32602);
      for (const k of ['flipH', 'flipV']) if (args[k] !== undefined && typeof args[k] !== 'boolean') refuse('slides.edit', `${k} must be true or false`, -32602);
    }
    if (op === 'order_shapes') {
      const slide = d.slide(index);
      const ids = Array.isArray(args.shapeIds) ? args.shapeIds.map(String) : [];
      if (!ids.length || ids.length > 128 || new Set(ids).size !== ids.length) refuse('slides.edit', 'shapeIds must be 1–128 distinct shape ids', -32602);
      if (!['front', 'back', 'forward', 'backward'].includes(args.direction)) refuse('slides.edit', 'direction must be front, back, forward or backward', -32602);
      for (const id of ids) if (!slide.shapes.some((x) => x.id === id)) refuse('slides.edit', `Shape ${id} is not on slide ${index}; read the slide that holds it and pass that slideIndex.`, -32030);
      const order = slide.shapes.map((x) => x.id);
      if (!same(args.expectedOrder, order)) refuse('slides.edit', 'Slide stacking order changed; read again', -32030, { current: order });
      const pre = ids.map((id) => shapeRecord(slide.shapes.find((x) => x.id === id)).preimage);
      if (!same(args.expectedShapes, pre)) refuse('slides.edit', 'Shape geometry changed; read again', -32030, { current: pre });
    }
    if (op === 'set_notes') {
      if (typeof args.text !== 'string') refuse('slides.edit', 'text must be a string', -32602);
      const current = d.slide(index).notes;
      if (args.expectedNotes !== current) refuse('slides.edit', 'Slide notes changed; read again', -32030, { current });
    }
    if (ADDERS.has(op)) {
      const b = { x: 80, y: 80, w: 500, h: 100, ...box };
      if (b.x < -1 || b.y < -1 || b.x + b.w > d.width + 1 || b.y + b.h > d.height + 1) {
        refuse('slides.edit', `Slide object must fit within the canvas: ${d.width} × ${d.height}`, 'SLIDE_OBJECT_OUTSIDE_CANVAS');
      }
      Object.assign(box, b);
    }
    if ((op === 'add_text' || op === 'add_shape' || op === 'replace_text') && typeof args.text !== 'string') refuse('slides.edit', 'text must be a string', -32602);
    if (op === 'replace_text') {
      // The change is tried on a copy first, so a text it cannot make is refused before anything changes.
      try {
        d.setText(index, shape.id, args.text, { check: true });
      } catch (e) {
        if (!(e instanceof UnsafeTextEdit)) throw e;
        refuse('slides.edit', `Shape ${shape.id} ${e.message}. Delete the text box and compose a new one with the full text, or change a smaller part.`, -32602, { reason: e.reason });
      }
    }
    if (op === 'set_background') {
      if (typeof args.fill !== 'string' || !COLOUR.test(args.fill)) refuse('slides.edit', 'fill 는 #rrggbb 형식이어야 합니다.', -32602);
      const bg = d.slide(index).background;
      const current = bg?.type === 'solid' ? bg.hex : null;
      if (String(args.expectedBackground ?? '').toLowerCase() !== String(current ?? '').toLowerCase()) {
        refuse('slides.edit', 'Slide background changed; read again', -32030, { current });
      }
    }
    if (op === 'set_slide_size') {
      for (const k of ['width', 'height']) {
        if (typeof args[k] !== 'number' || !(args[k] >= 96 && args[k] <= 7_680)) refuse('slides.edit', `${k} must be a number from 96 to 7680`, -32602);
      }
      const c = args.expectedCanvas ?? {};
      if (!near(Number(c.width), d.width, 0.0001) || !near(Number(c.height), d.height, 0.0001)) {
        refuse('slides.edit', 'Slide canvas changed; read again', -32030, { current: { width: d.width, height: d.height } });
      }
      // The same size is no change and no undo step.
      if (near(args.width, d.width, 0.0001) && near(args.height, d.height, 0.0001)) {
        return { product: 'slides', operation: op, result: null, changed: false, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets: [] };
      }
    }
    const targets = [];
    const result = api.edit(spec.label, (doc) => {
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
          targets.push({ kind: 'shape', slide: index, id, label: args.text.slice(0, 40) });
          return id;
        }
        case 'add_shape': {
          const id = doc.addShape(index, { ...box, geometry: args.geometry, text: args.text });
          targets.push({ kind: 'shape', slide: index, id, label: args.text.slice(0, 40) || args.geometry });
          return id;
        }
        case 'add_table': {
          const id = doc.addTable(index, { ...box, rows: args.cells.length, columns: args.cells[0].length, cells: args.cells });
          targets.push({ kind: 'shape', slide: index, id, label: '표' });
          return id;
        }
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
    });
    return { product: 'slides', operation: op, result, changed: true, slideCount: d.slideCount, dirty: d.history.dirty(), revision: api.revision(), targets };
  }

  const descriptors = {
    'slides.edit': {
      description: `One editing operation on the presentation (${Object.keys(OPERATIONS).join(', ')}); one undo step. Read first and pass the expectations.`,
      params: { type: 'object', properties: { operation: { type: 'string', enum: Object.keys(OPERATIONS) } }, required: ['operation'] },
      mutating: true,
      run: (args) => edit(args),
    },
    'slides.select': {
      description: 'Select shapes on a slide (an empty list clears).',
      params: obj({ slideIndex: { type: 'integer', minimum: 0 }, shapeIds: { type: 'array', items: { type: 'string' } } }, ['shapeIds']),
      mutating: false,
      run(args = {}) {
        const d = deck();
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
