// Files the user chooses for the editor (a PDF to open or merge, a picture, a font): through the
// program's own file dialog, since the web view opens no chooser for a page's file input, else
// through a file input in a browser; and a chosen picture placed on the page.
import { pickFile } from '../../../kit/pick-file.js';

const isJpeg = (b) => b[0] === 0xff && b[1] === 0xd8;

export function filesPart(ctx) {
  const { win } = ctx;
  // The page's own window, where the program's file dialog is reached.
  const pageWin = ctx.scope.host?.ownerDocument?.defaultView ?? win;

  /** {bytes, name, uri in the program} of the file chosen, or null when the user cancelled. */
  const chooseFile = (accept) => pickFile(pageWin, { accept, parent: ctx.f.root });

  /**
   * A PDF chosen with 열기. In the program it opens as the suite opens any file, in a tab of its own
   * tied to that file: replaced in this tab, the tab would still save to the file it was opened
   * from (over it, when both files bear the same name). Elsewhere it replaces the document here.
   */
  function openPicked(file) {
    const app = pageWin.KovaApp;
    if (file.uri && typeof app?.openUri === 'function') return app.openUri(file.uri);
    return ctx.openChosen(file);
  }

  /** A chosen picture in the middle of the current page, at most half its width and height. */
  async function placePicture({ bytes }) {
    const now = ctx.needDoc();
    // The worker tells a file that is neither of its kinds.
    const mimeType = isJpeg(bytes) ? 'image/jpeg' : 'image/png';
    const bitmap = await win.createImageBitmap(new Blob([bytes], { type: mimeType }));
    const size = now.pages[ctx.viewer.page].size;
    const k = Math.min(size.width / 2 / bitmap.width, size.height / 2 / bitmap.height, 1);
    const w = Math.max(1, bitmap.width * k);
    const h = Math.max(1, bitmap.height * k);
    bitmap.close();
    const rect = { origin: { x: (size.width - w) / 2, y: (size.height - h) / 2 }, size: { width: w, height: h } };
    return ctx.execute('image', { bytes, mimeType, rect });
  }

  return { chooseFile, openPicked, placePicture };
}
