// Connector lines as paths of slide points: reading an existing connector's points, writing a new
// one (a straight connector for two points, a single open path for more), and the connection
// sites of the shapes a connector end may attach to.
import { NS } from './xml.js';

const EMU = 9_525;
const e = (v) => Math.round(v * EMU);

/** Shapes an end may attach to; sites 0 top, 1 left, 2 bottom, 3 right. */
export const ATTACHABLE = new Set(['rect', 'roundRect', 'ellipse']);

/** The slide point of a shape's site. */
export function sitePoint(shape, site) {
  const { x, y, w, h } = shape;
  return [[x + w / 2, y], [x, y + h / 2], [x + w / 2, y + h], [x + w, y + h / 2]][site];
}

// The preset's own connection-site index: an ellipse lists eight sites counter-clockwise from the
// top, a rectangle four in the same order.
export const siteIndex = (geometry, site) => (geometry === 'ellipse' ? site * 2 : site);
export function siteOf(geometry, idx) {
  if (!ATTACHABLE.has(geometry)) return null;
  if (geometry === 'ellipse') return idx % 2 === 0 && idx <= 6 ? idx / 2 : null;
  return idx >= 0 && idx <= 3 ? idx : null;
}

/**
 * The points of a connector model that is a simple path (a straight line, or one open path of
 * straight segments), or null when its geometry cannot be edited as points.
 */
export function connectorPoints(model) {
  if (model.rotation) return null;
  const { x, y, w, h } = model;
  const place = ([px, py]) => [model.flipH ? x + w - (px - x) : px, model.flipV ? y + h - (py - y) : py];
  if (model.geometry === 'straightConnector1' || model.geometry === 'line') return [place([x, y]), place([x + w, y + h])];
  if (model.geometry !== 'custom' || model.paths?.length !== 1) return null;
  const [path] = model.paths;
  const cmds = path.cmds;
  if (cmds.length < 2 || cmds[0][0] !== 'M' || cmds.slice(1).some((c) => c[0] !== 'L' || c.length !== 2)) return null;
  const sx = path.w > 0 ? w / path.w : 0;
  const sy = path.h > 0 ? h / path.h : 0;
  return cmds.map((c) => place([x + c[1][0] * sx, y + c[1][1] * sy]));
}

// Preset connectors whose two ends are opposite corners of their frame.
const CORNER_CONNECTOR = /^(straightConnector1|line|(bent|curved)Connector[2-5])$/;

/**
 * The new points of a connector whose attached ends follow their shapes: `ends` {start, end} gives
 * the new place of each end that moves. A path of straight segments keeps its first and last segments
 * upright or level by moving their inner points along; a corner preset (elbow, curve) is sized
 * anew between its ends. Null when the connector's shape cannot be edited as its ends.
 */
export function followedPoints(model, ends) {
  const points = connectorPoints(model);
  if (points) {
    const next = points.map((p) => [...p]);
    const move = (at, inner, to) => {
      const [ox, oy] = points[at];
      next[at] = to;
      if (next.length < 3 || inner === 0 || inner === next.length - 1) return;
      const [ix, iy] = points[inner];
      if (Math.abs(ix - ox) < 0.5) next[inner][0] = to[0];
      else if (Math.abs(iy - oy) < 0.5) next[inner][1] = to[1];
    };
    if (ends.start) move(0, 1, ends.start);
    if (ends.end) move(next.length - 1, next.length - 2, ends.end);
    return { points: next };
  }
  if (model.rotation || !CORNER_CONNECTOR.test(model.geometry ?? '')) return null;
  const { x, y, w, h } = model;
  const start = ends.start ?? [model.flipH ? x + w : x, model.flipV ? y + h : y];
  const end = ends.end ?? [model.flipH ? x : x + w, model.flipV ? y : y + h];
  return { corners: [start, end] };
}

/** The slide points of both ends of a connector, or null when they cannot be told. */
export function connectorEnds(model) {
  const points = connectorPoints(model);
  if (points) return [points[0], points[points.length - 1]];
  return followedPoints(model, {})?.corners ?? null;
}

/** The start and end connections written in a connector element. */
export function readConnections(el) {
  const props = [...el.getElementsByTagNameNS(NS.p, 'cNvCxnSpPr')][0];
  const end = (name) => {
    const c = props ? [...props.children].find((k) => k.localName === name) : null;
    return c ? { id: c.getAttribute('id'), idx: Number(c.getAttribute('idx')) } : null;
  };
  return { start: end('stCxn'), end: end('endCxn') };
}

const DASH = (dash) => (dash && dash !== 'solid' ? `<a:prstDash val="${dash}"/>` : '');
const ARROW = (name, type) => (type === 'triangle' ? `<a:${name} type="triangle"/>` : '');

/** The outline of a connector: {stroke ("none" or #rrggbb), strokeWidth, dash, head, tail}. */
export function lineXml({ stroke, strokeWidth, dash, head, tail }) {
  const paint = stroke === 'none' ? '<a:noFill/>' : `<a:solidFill><a:srgbClr val="${stroke.slice(1).toUpperCase()}"/></a:solidFill>`;
  return `<a:ln w="${e(strokeWidth)}">${paint}${DASH(dash)}<a:round/>${ARROW('headEnd', head)}${ARROW('tailEnd', tail)}</a:ln>`;
}

/** The frame and geometry of a path of points: {xfrm, geom}. */
export function pathXml(points) {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const x0 = Math.min(...xs);
  const y0 = Math.min(...ys);
  const cx = e(Math.max(...xs) - x0);
  const cy = e(Math.max(...ys) - y0);
  if (points.length === 2) {
    const [[ax, ay], [bx, by]] = points;
    const flips = `${bx < ax ? ' flipH="1"' : ''}${by < ay ? ' flipV="1"' : ''}`;
    return {
      xfrm: `<a:xfrm${flips}><a:off x="${e(x0)}" y="${e(y0)}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`,
      geom: '<a:prstGeom prst="straightConnector1"><a:avLst/></a:prstGeom>',
    };
  }
  const pt = ([px, py]) => `<a:pt x="${e(px) - e(x0)}" y="${e(py) - e(y0)}"/>`;
  const segs = points.slice(1).map((p) => `<a:lnTo>${pt(p)}</a:lnTo>`).join('');
  return {
    xfrm: `<a:xfrm><a:off x="${e(x0)}" y="${e(y0)}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`,
    geom: `<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst><a:path w="${cx}" h="${cy}" fill="none"><a:moveTo>${pt(points[0])}</a:moveTo>${segs}</a:path></a:pathLst></a:custGeom>`,
  };
}

/** The connection elements for {start, end} of {id, idx} (either may be null). */
export function connectionsXml({ start, end } = {}) {
  const one = (name, c) => (c ? `<a:${name} id="${c.id}" idx="${c.idx}"/>` : '');
  return one('stCxn', start) + one('endCxn', end);
}

/** A new connector element with the id `id`. */
export function connectorXml(id, { points, connections, ...line }) {
  const { xfrm, geom } = pathXml(points);
  return `<p:cxnSp xmlns:p="${NS.p}" xmlns:a="${NS.a}"><p:nvCxnSpPr><p:cNvPr id="${id}" name="Connector ${id}"/><p:cNvCxnSpPr>${connectionsXml(connections)}</p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>` +
    `<p:spPr>${xfrm}${geom}${lineXml(line)}</p:spPr></p:cxnSp>`;
}
