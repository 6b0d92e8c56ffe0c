// The screen commands of the PDF editor (toolbar, keys, the suite's menus and pdf.command): each
// does its work, opens its panel or says why it cannot.
import { LABELS, REFUSED, SIGNED_TEXT, TEXT } from './strings.js';

const TOOLS = ['select', 'objects', 'highlight', 'note', 'ink', 'text', 'pen'];
const PDF_FILES = '.pdf,application/pdf';
const PICTURE_FILES = '.png,.jpg,.jpeg,image/png,image/jpeg';

export const COMMANDS = [
  'prev', 'next', 'fit', 'width', 'zoom-in', 'zoom-out', 'nav', 'search', 'info', 'forms', 'print', 'save', 'undo',
  'redo', 'rotate', 'blank', 'new', 'sample', 'open', 'delete', 'move', 'crop', 'merge', 'extract', 'exportText', 'png',
  'metadata', 'unlock', 'signedCopy', 'encrypt', 'removeEncryption', 'ocr', 'applyRedact', 'image', 'scrollView',
  'pageView', 'noteCapable', 'noteEnter', 'noteLibrary', 'noteNew', 'zoom', 'zoomPreview', 'zoomCommit', 'tool', 'page',
  'furniture',
];

export function commandsPart(ctx) {
  async function execute(command, args = {}) {
    const { viewer, st } = ctx;
    const page = viewer.page;
    const info = st.info;
    switch (command) {
      case 'prev':
        return viewer.goTo(Math.max(0, page - 1));
      case 'next':
        return viewer.goTo(Math.min((info?.pageCount ?? 1) - 1, page + 1));
      case 'fit':
        return ctx.zoomTo('fit-page');
      case 'width':
        return ctx.zoomTo('fit-width');
      case 'zoom-in':
        return ctx.zoomTo(viewer.zoom * 1.25);
      case 'zoom-out':
        return ctx.zoomTo(viewer.zoom / 1.25);
      case 'zoom':
        return ctx.zoomTo(args?.zoom ?? viewer.zoom);
      case 'zoomPreview':
      case 'zoomCommit':
        return ctx.zoomAround(args?.zoom ?? viewer.zoom, args?.anchor);
      case 'search':
        return (await ctx.runSearch(args?.query ?? ctx.f.searchBox.value)).length;
      case 'print':
        return ctx.print();
      case 'save':
        return ctx.save();
      case 'undo':
        return ctx.undoRedo('undo');
      case 'redo':
        return ctx.undoRedo('redo');
      case 'rotate':
        ctx.needDoc();
        await ctx.edit('structure', { pageIndex: page, action: 'rotate' }, LABELS.structure, page);
        return true;
      case 'delete':
        ctx.needDoc();
        await ctx.edit('structure', { pageIndex: page, action: 'delete' }, LABELS.structure, Math.max(0, page - 1));
        return true;
      case 'blank':
        ctx.needDoc();
        await ctx.edit('structure', { pageIndex: page, action: 'blank' }, LABELS.structure, page + 1);
        return true;
      case 'move': {
        ctx.needDoc();
        const from = Number.isInteger(args?.from) ? args.from : page;
        const to = Number.isInteger(args?.to) ? args.to : from + (args?.by === -1 ? -1 : 1);
        if (to < 0 || to >= info.pageCount || to === from) return false;
        await ctx.edit('structure', { indices: [from], action: 'move', destination: to }, LABELS.structure, to);
        return true;
      }
      case 'new':
        return ctx.newDocument();
      case 'open': {
        const file = await ctx.chooseFile(PDF_FILES);
        return file ? ctx.openPicked(file) : false;
      }
      case 'tool': {
        const name = args?.tool;
        if (!TOOLS.includes(name)) return false;
        ctx.setTool(name);
        return true;
      }
      case 'page':
        return viewer.goTo(Number(args?.page));
      case 'unlock':
        return ctx.unlock(args);
      case 'signedCopy':
        return ctx.signedCopy();
      case 'exportText':
        return ctx.exportText();
      case 'png': {
        ctx.needDoc();
        const out = await ctx.pagePng(page);
        await ctx.download(out.blob, `${info.name.replace(/\.pdf$/i, '')}-${page + 1}.png`, 'export');
        return true;
      }
      case 'extract': {
        ctx.needDoc();
        const pages = Array.isArray(args?.pages) ? args.pages : [page];
        const bytes = await ctx.call('extract', { indices: pages });
        await ctx.download(new Blob([bytes], { type: 'application/pdf' }), `${info.name.replace(/\.pdf$/i, '')}-${pages.map((p) => p + 1).join(',')}.pdf`, 'export');
        return true;
      }
      case 'merge': {
        ctx.needDoc();
        if (args?.bytes) {
          await ctx.edit('import', { bytes: args.bytes, password: args.password }, LABELS.import, info.pageCount);
          return true;
        }
        const file = await ctx.chooseFile(PDF_FILES);
        if (!file) return false;
        await ctx.edit('import', { bytes: file.bytes }, LABELS.import, info.pageCount);
        return true;
      }
      case 'image': {
        ctx.needDoc();
        if (!args?.bytes) {
          const file = await ctx.chooseFile(PICTURE_FILES);
          return file ? ctx.placePicture(file) : false;
        }
        const target = Number.isInteger(args.page) ? args.page : page;
        await ctx.edit('image', { pageIndex: target, rect: args.rect, bytes: args.bytes, mimeType: args.mimeType }, LABELS.image, target);
        return true;
      }
      case 'ocr': {
        ctx.needDoc();
        if (info.readOnly) throw new Error(SIGNED_TEXT);
        const language = args?.language ?? (await ctx.askLanguage());
        if (language === null) return false;
        return ctx.addOcrLayer(Number.isInteger(args?.page) ? args.page : page, language);
      }
      case 'removeEncryption':
        return ctx.removeEncryption();
      case 'noteCapable':
        return ctx.capable;
      case 'noteEnter': {
        ctx.needDoc();
        const on = args?.on ?? (viewer.tool !== 'pen' && viewer.tool !== 'eraser');
        ctx.noteMode.active = on;
        ctx.setTool(on ? 'pen' : 'select');
        return on;
      }
      case 'noteExport':
        ctx.needDoc();
        return ctx.noteMode.exportPdf(args?.mode === 'flatten' ? 'flatten' : 'annotations');
      case 'nav':
        return ctx.showNav();
      case 'info':
        return ctx.showInfo();
      case 'forms':
        return ctx.showForms();
      case 'noteLibrary':
        // Asked for again (the suite's "노트 열기"), the list stays open and is read anew.
        return ctx.showLibrary(args?.keep !== false);
      case 'metadata':
        return ctx.editMetadata(args);
      case 'encrypt':
        return ctx.encryptDocument(args);
      case 'crop':
        return ctx.cropPage(page, args);
      case 'applyRedact':
        return ctx.applyRedaction(args);
      case 'scrollView':
      case 'pageView':
        return ctx.setView(command === 'pageView');
      case 'furniture':
        return ctx.editFurniture(args);
      case 'noteNew':
        await ctx.showLibrary(true);
        // Given its paper, the note is made at once; else the new-note window stays on top.
        if (args?.template || args?.title) return ctx.newNote(args);
        ctx.newNote().catch(ctx.report);
        return true;
      case 'sample':
        throw new Error(REFUSED[command]);
      default:
        throw new Error(`${TEXT.unknownCommand}${command} (${COMMANDS.join(', ')})`);
    }
  }

  return { execute };
}
