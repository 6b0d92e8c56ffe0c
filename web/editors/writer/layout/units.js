// Model lengths are points; the browser measures CSS pixels.
export const PT_TO_PX = 4 / 3;

/** Points → CSS pixels. */
export const px = (points) => points * PT_TO_PX;
/** CSS pixels → points. */
export const pt = (pixels) => pixels / PT_TO_PX;

// One twip (0.05 pt) plus one layout quantum (1/64 px): rounding of either must not push a block over.
export const FIT_TOLERANCE_PX = px(0.05) + 1 / 64;

/** Whether a height (px) fits in the space left (px). */
export const fits = (height, spaceLeft) => height <= spaceLeft + FIT_TOLERANCE_PX;

export const LAYOUT_SLICE_MS = 12;
export const CONTINUE_IDLE_MS = 1200;
export const FLUSH_LIMIT = 50;
