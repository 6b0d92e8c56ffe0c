// Pictures of pages: printing every page through the instance's print, and one page as a PNG
// (exports, captures and text recognition).
import { el } from './dom.js';
import { LINK_LIFETIME_MS } from './opening.js';
import { TEXT } from './strings.js';

export function printingPart(ctx) {
  const { win, doc, st } = ctx;
  const { printBox } = ctx.f;
  const call = (...a) => ctx.call(...a);

  async function print() {
    ctx.needDoc();
    await call('printPermission');
    ctx.say(TEXT.printing);
    printBox.replaceChildren();
    const urls = [];
    try {
      for (const p of st.info.pages) {
        const img = await call('render', { pageIndex: p.index, scale: 2 });
        const canvas = el(doc, 'canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        canvas.getContext('2d').putImageData(new win.ImageData(new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength), img.width, img.height), 0, 0);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        const url = win.URL.createObjectURL(blob);
        urls.push(url);
        const pic = el(doc, 'img', 'kpdf-print-page', { alt: '' });
        pic.src = url;
        printBox.appendChild(pic);
      }
      ctx.say(TEXT.ready);
      // The instance's print isolates the editor and honours the host's print permission.
      win.print();
    } finally {
      win.setTimeout(() => {
        printBox.replaceChildren();
        for (const u of urls) win.URL.revokeObjectURL(u);
      }, LINK_LIFETIME_MS);
    }
    return true;
  }

  async function pagePng(page, scale = 2, maxSize) {
    const img = await call('render', { pageIndex: page, scale });
    const canvas = el(doc, 'canvas');
    let w = img.width;
    let h = img.height;
    canvas.width = w;
    canvas.height = h;
    const data = new win.ImageData(new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength), w, h);
    canvas.getContext('2d').putImageData(data, 0, 0);
    let out = canvas;
    if (maxSize && Math.max(w, h) > maxSize) {
      const k = maxSize / Math.max(w, h);
      out = el(doc, 'canvas');
      out.width = Math.max(1, Math.round(w * k));
      out.height = Math.max(1, Math.round(h * k));
      out.getContext('2d').drawImage(canvas, 0, 0, out.width, out.height);
      w = out.width;
      h = out.height;
    }
    const blob = await new Promise((resolve) => out.toBlob(resolve, 'image/png'));
    return { blob, width: w, height: h };
  }

  return { print, pagePng };
}
