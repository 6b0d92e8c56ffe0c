// Argument checks of the chart and connector operations: each returns the checked value or throws
// a message the tool turns into a refusal before anything changes.
import { ATTACHABLE, connectorPoints, siteIndex, siteOf, sitePoint } from '../package/connector.js';

const COLOUR = /^#[0-9a-fA-F]{6}$/;
const CHART_TYPES = ['column', 'bar', 'line', 'area', 'pie', 'doughnut'];
const CHART_FIELDS = new Set(['type', 'title', 'categories', 'series', 'legend', 'labels', 'holeSize', 'firstSliceAngle', 'pointColors', 'background', 'textColor']);

class Invalid extends Error {}
const need = (ok, message) => {
  if (!ok) throw new Invalid(message);
};
export const isInvalid = (e) => e instanceof Invalid;

/** A chart description checked against its value ranges, with its defaults filled in. */
export function checkChart(chart) {
  need(chart && typeof chart === 'object' && !Array.isArray(chart), 'chart must be an object');
  const extra = Object.keys(chart).filter((k) => !CHART_FIELDS.has(k));
  need(!extra.length, `Unregistered chart fields: ${extra.join(', ')}`);
  need(CHART_TYPES.includes(chart.type), `chart.type must be one of ${CHART_TYPES.join(', ')}`);
  need(chart.title === undefined || (typeof chart.title === 'string' && chart.title.length <= 1000), 'chart.title must be a text');
  const cats = chart.categories;
  need(Array.isArray(cats) && cats.length >= 1 && cats.length <= 200 && cats.every((c) => typeof c === 'string' || Number.isFinite(c)), 'chart.categories must hold 1–200 names');
  const series = chart.series;
  need(Array.isArray(series) && series.length >= 1 && series.length <= 20, 'chart.series must hold 1–20 series');
  series.forEach((s, i) => {
    need(s && typeof s === 'object' && typeof s.name === 'string' && Object.keys(s).every((k) => ['name', 'color', 'values'].includes(k)), `chart.series[${i}] takes name, color and values`);
    need(s.color === undefined || (typeof s.color === 'string' && COLOUR.test(s.color)), `chart.series[${i}].color 는 #rrggbb 형식이어야 합니다.`);
    need(Array.isArray(s.values) && s.values.length === cats.length && s.values.every((v) => v === null || Number.isFinite(v)), `chart.series[${i}].values must hold one number (or null) per category`);
  });
  for (const k of ['legend', 'labels']) need(chart[k] === undefined || typeof chart[k] === 'boolean', `chart.${k} must be true or false`);
  need(chart.holeSize === undefined || (Number.isFinite(chart.holeSize) && chart.holeSize >= 10 && chart.holeSize <= 90), 'chart.holeSize must be 10–90');
  need(chart.firstSliceAngle === undefined || (Number.isFinite(chart.firstSliceAngle) && chart.firstSliceAngle >= 0 && chart.firstSliceAngle <= 360), 'chart.firstSliceAngle must be 0–360');
  need(chart.pointColors === undefined || (Array.isArray(chart.pointColors) && chart.pointColors.length <= cats.length && chart.pointColors.every((c) => c === null || (typeof c === 'string' && COLOUR.test(c)))), 'chart.pointColors must be #rrggbb colours, one per category at most');
  need(chart.background === undefined || chart.background === 'none' || (typeof chart.background === 'string' && COLOUR.test(chart.background)), 'chart.background 는 none 또는 #rrggbb 형식이어야 합니다.');
  need(chart.textColor === undefined || (typeof chart.textColor === 'string' && COLOUR.test(chart.textColor)), 'chart.textColor 는 #rrggbb 형식이어야 합니다.');
  return {
    ...chart,
    title: chart.title ?? '',
    categories: cats.map(String),
    legend: chart.legend ?? true,
    labels: chart.labels ?? false,
    holeSize: chart.holeSize ?? 55,
    firstSliceAngle: chart.firstSliceAngle ?? 270,
  };
}

/** 2–8 points {x, y} inside the canvas (1 pixel of tolerance), no two adjacent ones the same. */
export function checkPoints(points, width, height) {
  need(Array.isArray(points) && points.length >= 2 && points.length <= 8, 'points must hold 2–8 points');
  const out = points.map((p, i) => {
    need(p && Number.isFinite(p.x) && Number.isFinite(p.y), `points[${i}] must be {x, y} numbers`);
    need(p.x >= -1 && p.y >= -1 && p.x <= width + 1 && p.y <= height + 1, `Slide object must fit within the canvas: ${width} × ${height}`);
    return [p.x, p.y];
  });
  for (let i = 1; i < out.length; i++) need(out[i][0] !== out[i - 1][0] || out[i][1] !== out[i - 1][1], `points[${i}] repeats the point before it`);
  return out;
}

/**
 * The connections {start, end} of {shapeId, site} checked against the slide's shapes and the path's
 * end points; returns {start, end} of {id, idx} as the file writes them, and the attached shapes.
 */
export function checkConnections(connections, points, shapes) {
  if (connections === undefined || connections === null) return { ends: { start: null, end: null }, attached: [] };
  need(typeof connections === 'object' && Object.keys(connections).every((k) => k === 'start' || k === 'end'), 'connections takes start and end');
  const attached = [];
  const end = (which, point) => {
    const c = connections[which];
    if (c === undefined || c === null) return null;
    need(typeof c === 'object' && c.shapeId !== undefined && Number.isInteger(c.site), `connections.${which} must be {shapeId, site}`);
    const shape = shapes.find((s) => s.id === String(c.shapeId));
    need(shape, `connections.${which}: shape ${c.shapeId} is not on this slide`);
    need(shape.kind === 'shape' && ATTACHABLE.has(shape.geometry) && !shape.rotation && !shape.flipH && !shape.flipV,
      `connections.${which}: a connector attaches only to an unrotated, unflipped rectangle, rounded rectangle or ellipse`);
    need(c.site >= 0 && c.site <= 3, `connections.${which}.site must be 0 (top), 1 (left), 2 (bottom) or 3 (right)`);
    const [sx, sy] = sitePoint(shape, c.site);
    need(Math.hypot(point[0] - sx, point[1] - sy) <= 1, `connections.${which}: the ${which} point must lie within 1 pixel of site ${c.site} (${Math.round(sx * 100) / 100}, ${Math.round(sy * 100) / 100})`);
    if (!attached.includes(shape)) attached.push(shape);
    return { id: shape.id, idx: siteIndex(shape.geometry, c.site) };
  };
  return { ends: { start: end('start', points[0]), end: end('end', points[points.length - 1]) }, attached };
}

/** What a read tells about a connector: its points, its ends and whether its path can be edited. */
export function connectorRecord(model, shapes) {
  const pts = connectorPoints(model);
  const end = (c) => {
    if (!c) return null;
    const shape = shapes.find((s) => s.id === c.id);
    const site = shape ? siteOf(shape.geometry, c.idx) : null;
    return site === null ? { shapeId: c.id, site: null, idx: c.idx } : { shapeId: c.id, site };
  };
  return {
    points: (pts ?? []).map(([x, y]) => ({ x, y })),
    connections: { start: end(model.connections?.start), end: end(model.connections?.end) },
    editable: !!pts,
  };
}
