// Sampling the colour of an editor's header strip, through same-origin frames, so the selected
// tab can continue it.

let pen = null;

/** Any CSS colour as {r, g, b, a} (a on 0..1), read back from a 1 × 1 canvas; null when transparent. */
export function cssToRgba(color) {
  if (!color || color === 'transparent') return null;
  pen ??= document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  if (!pen) return null;
  pen.clearRect(0, 0, 1, 1);
  pen.fillStyle = '#000';
  pen.fillStyle = color;
  pen.fillRect(0, 0, 1, 1);
  const [r, g, b, a] = pen.getImageData(0, 0, 1, 1).data;
  return a === 0 ? null : { r, g, b, a: a / 255 };
}

const OPAQUE = 0.9;

/** The first opaque background from the element at (x, y) of a document upwards, up to `stop`. */
function sampleIn(doc, x, y, stop, depth = 0) {
  let el = doc.elementFromPoint(x, y);
  while (el && el !== stop) {
    if (el.localName === 'iframe' && depth < 4) {
      let inner = null;
      try {
        inner = el.contentDocument;
      } catch {
        inner = null;
      }
      if (inner?.documentElement) {
        const box = el.getBoundingClientRect();
        const found = sampleIn(inner, x - box.left, y - box.top, null, depth + 1);
        if (found) return found;
      }
    }
    const view = el.ownerDocument.defaultView;
    const rgba = cssToRgba(view.getComputedStyle(el).backgroundColor);
    if (rgba && rgba.a > OPAQUE) return rgba;
    el = el.parentElement;
  }
  return null;
}

/** The header colour under the stage's top edge, or null (covered, unreadable, or no colour). */
export function sampleHeader(stage, host) {
  const box = stage.getBoundingClientRect();
  const x = box.left + Math.min(240, box.width / 3);
  const y = box.top + 2;
  const top = document.elementFromPoint(x, y);
  if (!top || !stage.contains(top) || !host.contains(top)) return null;
  try {
    return sampleIn(document, x, y, host.parentElement);
  } catch {
    return null;
  }
}
