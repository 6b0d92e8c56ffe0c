// Pictures for the exporters: fetched from data and blob addresses or through the caller's
// resolver for relative paths (remote addresses are left out), kept as they are when Office
// reads them, else drawn to PNG on white, at most 1,600 pixels wide.
const KEEP = { 'image/png': 'png', 'image/jpeg': 'jpeg', 'image/gif': 'gif' };
export const MAX_WIDTH = 1600;

async function draw(blob, { scale = 1, maxWidth = MAX_WIDTH } = {}) {
  const url = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    let w = (img.naturalWidth || 300) * scale;
    let h = (img.naturalHeight || 150) * scale;
    if (w > maxWidth * scale) {
      h = (h * maxWidth * scale) / w;
      w = maxWidth * scale;
    }
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(w));
    canvas.height = Math.max(1, Math.round(h));
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    return { bytes: new Uint8Array(await png.arrayBuffer()), ext: 'png', width: Math.round(w / scale), height: Math.round(h / scale) };
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function sizeOf(blob) {
  try {
    const bmp = await createImageBitmap(blob);
    const size = { width: bmp.width, height: bmp.height };
    bmp.close();
    return size;
  } catch {
    return null;
  }
}

/** { bytes, ext, width, height } of a picture address, or null when it cannot be had. */
export async function loadPicture(src, resolveRelative) {
  let url = String(src ?? '');
  if (!/^(data|blob):/i.test(url)) {
    if (/^[a-z][a-z0-9+.-]*:|^\/\//i.test(url)) return null;
    url = resolveRelative?.(url) ?? null;
    if (!url) return null;
  }
  try {
    const blob = await (await fetch(url)).blob();
    return await pictureOf(blob);
  } catch {
    return null;
  }
}

export async function pictureOf(blob) {
  const type = blob.type.toLowerCase();
  if (KEEP[type]) {
    const size = await sizeOf(blob);
    if (size && size.width <= MAX_WIDTH) return { bytes: new Uint8Array(await blob.arrayBuffer()), ext: KEEP[type], ...size };
  }
  // SVG at twice its size, scaled back, so lines stay sharp.
  return draw(blob, { scale: type === 'image/svg+xml' ? 2 : 1 });
}

/** A PNG of SVG text at `width` pixels wide (diagrams). */
export async function svgPicture(svg, width) {
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const root = doc.documentElement;
  const box = (root.getAttribute('viewBox') ?? '').split(/[\s,]+/).map(Number);
  const w0 = Number.parseFloat(root.getAttribute('width')) || box[2] || width;
  const h0 = Number.parseFloat(root.getAttribute('height')) || box[3] || width / 2;
  root.setAttribute('width', String(width));
  root.setAttribute('height', String(Math.round((h0 * width) / w0)));
  const text = new XMLSerializer().serializeToString(root);
  return draw(new Blob([text], { type: 'image/svg+xml' }), { maxWidth: width });
}
