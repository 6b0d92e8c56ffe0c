// Text recognition on the page side: a page's picture recognised (one at a time) and its words
// written as an invisible, searchable text layer, with the language asked for.
import { el } from './dom.js';
import { DEFAULT_LANGUAGE, LANGUAGES, OCR_SCALE, OCR_TEXT, checkLanguage, createRecognizer, progressText } from './ocr.js';
import { LABELS, err } from './strings.js';

export function recognitionPart(ctx) {
  const { doc, scope, st } = ctx;
  const recognize = createRecognizer({ files: (name) => scope.asset(`ocr/${name}`), onProgress: (p) => ctx.say(progressText(p)) });
  // One recognition at a time: each holds a page picture and a recogniser of its own.
  let ocrChain = Promise.resolve();

  /** {page, text, confidence, words}: the page's words in points, those below the floor dropped. */
  function recognizePage(page, language) {
    const lang = checkLanguage(language);
    const checkPage = () => {
      const now = ctx.needDoc();
      if (!Number.isInteger(page) || page < 0 || page >= now.pageCount) {
        throw err(`page 는 0 부터 ${now.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
      }
      return now.pages[page].size;
    };
    checkPage();
    const job = ocrChain.then(async () => {
      st.busy++;
      try {
        // The document may have changed while an earlier recognition ran.
        const size = checkPage();
        await ctx.call('copyPermission');
        const shot = await ctx.pagePng(page, OCR_SCALE);
        const png = new Uint8Array(await shot.blob.arrayBuffer());
        const out = await recognize(png, lang, shot.width / size.width);
        ctx.say(out.words.length > 0 ? OCR_TEXT.done : OCR_TEXT.none);
        return { page, ...out };
      } catch (e) {
        if (e?.code !== undefined || /[\uAC00-\uD7A3]/.test(e?.message ?? '')) throw e;
        // The recogniser's own faults (a file it could not load, a broken picture) are English.
        throw Object.assign(new Error(`${OCR_TEXT.failed} (${e?.message ?? e})`), { cause: e });
      } finally {
        st.busy--;
      }
    });
    ocrChain = job.catch(() => {});
    return job;
  }

  /**
   * Recognises a page and writes its words as an invisible, searchable text layer.
   * expectedRevision: the revision the caller saw; the document must not move during recognition.
   */
  async function addOcrLayer(page, language, expectedRevision) {
    const start = ctx.needDoc().revision;
    if (expectedRevision !== undefined && expectedRevision !== start) {
      throw err(`문서 revision 이 바뀌었습니다: ${start}`, -32030, { revision: start });
    }
    const found = await recognizePage(page, language);
    const now = ctx.needDoc();
    if (now.revision !== start) throw err(`문서 revision 이 바뀌었습니다: ${now.revision}`, -32030, { revision: now.revision });
    if (found.words.length === 0) return { page, wordCount: 0, changed: false };
    // A box the recogniser put on the page edge or made thinner than a point still takes its word.
    const size = now.pages[page].size;
    const fit = ({ origin, size: s }) => {
      const width = Math.min(size.width, Math.max(1, s.width));
      const height = Math.min(size.height, Math.max(1, s.height));
      const x = Math.min(Math.max(0, origin.x), size.width - width);
      const y = Math.min(Math.max(0, origin.y), size.height - height);
      return { origin: { x, y }, size: { width, height } };
    };
    const words = found.words.map((w) => ({ text: w.text, rect: fit(w.rect) }));
    await ctx.edit('ocrLayer', { pageIndex: page, words }, LABELS.ocrLayer, page);
    return { page, wordCount: words.length, changed: true };
  }

  /** The language picker of the screen command; null when cancelled. */
  function askLanguage() {
    return ctx.formDialog({
      title: OCR_TEXT.title,
      className: 'kpdf-ocr',
      okLabel: OCR_TEXT.layer,
      fill(box) {
        const label = el(doc, 'label', 'kpdf-dialog-text', {}, OCR_TEXT.languageLabel);
        const select = el(doc, 'select', 'kpdf-dialog-input kpdf-ocr-language', { name: 'language' });
        const names = { 'kor+eng': OCR_TEXT.korEng, kor: OCR_TEXT.kor, eng: OCR_TEXT.eng };
        for (const lang of LANGUAGES) select.appendChild(el(doc, 'option', '', { value: lang }, names[lang]));
        select.value = DEFAULT_LANGUAGE;
        label.appendChild(select);
        box.appendChild(label);
        return { field: select, value: () => select.value };
      },
    });
  }

  return { recognizePage, addOcrLayer, askLanguage };
}
