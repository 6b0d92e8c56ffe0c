// Text recognition of a page in the page itself: the page rendered by the PDF worker, read by
// tesseract.js from the editor's own ocr/ folder (no network), words mapped back to page points.
import { createWorker } from 'tesseract.js';

export const LANGUAGES = Object.freeze(['kor+eng', 'kor', 'eng']);
export const DEFAULT_LANGUAGE = 'kor+eng';
export const MIN_CONFIDENCE = 30;
export const OCR_SCALE = 3;
export const MAX_WORDS = 5000;
export const OCR_TEXT = Object.freeze({
  language: '한국어 또는 영어를 선택해 주세요.',
  failed: '문자 인식에 실패했습니다.',
  title: '문자 인식',
  languageLabel: '인식 언어',
  korEng: '한국어와 영어',
  kor: '한국어',
  eng: '영어',
  layer: '검색층 추가',
  done: '문자 인식을 마쳤습니다.',
  none: '인식한 글자가 없습니다.',
});
export const progressText = (percent) => `문자 인식 ${percent}%`;

/** The language argument checked: undefined means the default. */
export function checkLanguage(language) {
  const lang = language === undefined || language === null ? DEFAULT_LANGUAGE : language;
  if (!LANGUAGES.includes(lang)) throw Object.assign(new Error(OCR_TEXT.language), { code: -32602 });
  return lang;
}

/**
 * The words of a tesseract result ({blocks}) that reach the confidence floor, their boxes scaled
 * from the picture (`k` pixels per point) back to page points: {words [{text, confidence, rect}],
 * text (the kept words, a line per line), confidence (their mean)}.
 */
export function wordsOf(data, k) {
  const words = [];
  const lines = [];
  for (const block of data?.blocks ?? []) {
    for (const para of block.paragraphs ?? []) {
      for (const line of para.lines ?? []) {
        const kept = [];
        for (const w of line.words ?? []) {
          const text = String(w.text ?? '').trim();
          if (!text || !(w.confidence >= MIN_CONFIDENCE) || !w.bbox) continue;
          const { x0, y0, x1, y1 } = w.bbox;
          if (!(x1 > x0 && y1 > y0)) continue;
          kept.push(text);
          words.push({
            text,
            confidence: Math.round(w.confidence * 10) / 10,
            rect: { origin: { x: x0 / k, y: y0 / k }, size: { width: (x1 - x0) / k, height: (y1 - y0) / k } },
          });
        }
        if (kept.length > 0) lines.push(kept.join(' '));
      }
    }
  }
  const mean = words.length > 0 ? words.reduce((n, w) => n + w.confidence, 0) / words.length : 0;
  return { words, text: lines.join('\n'), confidence: Math.round(mean * 10) / 10 };
}

/**
 * files(name): the address of a file of the editor's ocr/ folder; onProgress(percent).
 * Returns recognize(png bytes, language, k) → {text, confidence, words}; one recogniser per call,
 * ended after its page so that its memory goes with it.
 */
export function createRecognizer({ files, onProgress = () => {}, create = createWorker }) {
  return async function recognize(png, language, k) {
    const lang = checkLanguage(language);
    let last = -1;
    const worker = await create(lang, 1, {
      workerPath: files('worker.min.js'),
      corePath: files('tesseract-core-lstm.js'),
      langPath: files('').replace(/\/$/, ''),
      gzip: true,
      // A worker of our own origin: the page policy allows it, and a blob would load the same file.
      workerBlobURL: false,
      // The data is ours and local: no second copy in the browser's storage.
      cacheMethod: 'none',
      // Failures reach us as rejections; without a handler the library also throws them uncaught.
      errorHandler: () => {},
      logger: (m) => {
        if (m?.status !== 'recognizing text') return;
        const percent = Math.max(0, Math.min(100, Math.round((m.progress ?? 0) * 100)));
        if (percent !== last) {
          last = percent;
          onProgress(percent);
        }
      },
    });
    try {
      onProgress(0);
      const { data } = await worker.recognize(png, {}, { text: true, blocks: true });
      return wordsOf(data, k);
    } finally {
      await worker.terminate().catch(() => {});
    }
  };
}
