// How a product's progress message moves the step strip and the bar of the loading dialog.

export const STEPS = Object.freeze(['확인', '읽기', '분석', '화면 준비']);
/** The part of the bar each step covers. */
export const STEP_RANGES = Object.freeze([[0, 0.04], [0.04, 0.36], [0.36, 0.76], [0.76, 0.98]].map(Object.freeze));

const READING = /^파일 읽기|파일을 읽는/;
const SHOWING = /화면|준비|계산|그리는/;
const ANALYSING = /구조|압축|분석|변환|검사/;
const PERCENT = /(\d+(?:\.\d+)?)\s*%/;
const RATIO = /(\d[\d,]*)\s*\/\s*(\d[\d,]*)/;

/** The step a message names, or -1 when it names none. */
export function stepOf(message) {
  const m = String(message ?? '');
  if (READING.test(m)) return 1;
  if (SHOWING.test(m)) return 3;
  if (ANALYSING.test(m)) return 2;
  return -1;
}

/** The fraction a message states ("40%" or "3 / 8"), at most 1, or null. */
export function fractionOf(message) {
  const m = String(message ?? '');
  const pct = PERCENT.exec(m);
  if (pct) return Math.min(1, Number(pct[1]) / 100);
  const ratio = RATIO.exec(m);
  if (ratio) {
    const b = Number(ratio[2].replaceAll(',', ''));
    if (b > 0) return Math.min(1, Number(ratio[1].replaceAll(',', '')) / b);
  }
  return null;
}

/**
 * The display after `message`, from the previous one ({step, bar}): the step never moves back,
 * the bar never shrinks; `fraction` null means the bar is indeterminate.
 */
export function advance(prev, message) {
  const named = stepOf(message);
  const step = Math.max(prev.step, named);
  const fraction = fractionOf(message);
  const [start, end] = STEP_RANGES[step];
  const bar = Math.max(prev.bar, start + (end - start) * (fraction ?? 0));
  return { step, bar, fraction };
}

export const START = Object.freeze({ step: 0, bar: 0, fraction: null });
